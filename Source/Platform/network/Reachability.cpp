/*
 * Decides how the network can be reached from a snapshot of interface states, and reports when
 * that changes. evaluateStatus reduces the InterfaceSource's list to a status and a
 * connection-required flag. The getters re-read the list on each call. After startNotifier, every
 * change the source signals hops to the main queue, where update compares the new pair with the
 * last one it posted. Callbacks hold only a weak pointer, so a queued one for a destroyed or
 * stopped monitor does nothing. Monitors live only in a shared_ptr made by the factories, which
 * update relies on for shared_from_this.
 */
#include "Platform/network/Reachability.h"

#include <utility>

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/RunLoop.h"

namespace platform::network {

NetworkStatus evaluateStatus(const std::vector<InterfaceState>& interfaces, bool needsDefaultRoute,
                             bool* connectionRequired) {
  // seen means a usable interface of that kind exists; ready means at least one of them is not
  // dormant and so needs no further connection step.
  bool local = false, localReady = false, mobile = false, mobileReady = false;
  for (const InterfaceState& i : interfaces) {
    // An interface counts only when it is up, is not loopback, has a link present or waiting
    // (dormant), and has a non-link-local address.
    if (i.loopback || !i.up || !(i.carrier || i.dormant) || !i.hasAddress) continue;
    if (needsDefaultRoute && !i.defaultRoute) continue;
    // References chosen once per interface, so the two writes below land in the group it belongs
    // to.
    bool& seen = i.mobile ? mobile : local;
    bool& ready = i.mobile ? mobileReady : localReady;
    seen = true;
    if (!i.dormant) ready = true;
  }
  NetworkStatus status = NetworkStatus::NotReachable;
  bool required = false;
  // Any usable local link wins over mobile, even a dormant one: a dormant wlan0 beside a ready
  // wwan0 gives ReachableViaWiFi with connection required true.
  if (local) {
    status = NetworkStatus::ReachableViaWiFi;
    required = !localReady;
  } else if (mobile) {
    status = NetworkStatus::ReachableViaWWAN;
    required = !mobileReady;
  }
  // Null is accepted so callers wanting only the status can skip the flag.
  if (connectionRequired) *connectionRequired = required;
  return status;
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(std::string hostName,
                                                                     std::shared_ptr<InterfaceSource> source) {
  // new rather than make_shared, since the constructor is private; a host monitor needs a default
  // route.
  return std::shared_ptr<Reachability>(new Reachability(std::move(hostName), true, std::move(source)));
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection(std::shared_ptr<InterfaceSource> source) {
  return std::shared_ptr<Reachability>(new Reachability({}, false, std::move(source)));
}

Reachability::Reachability(std::string host, bool needsDefaultRoute, std::shared_ptr<InterfaceSource> source)
    : m_host(std::move(host)), m_needs_default_route(needsDefaultRoute), m_source(std::move(source)) {}

Reachability::~Reachability() { stopNotifier(); }

bool Reachability::startNotifier() {
  // A second call returns true without adding a watch; with no source nothing starts and false
  // comes back.
  if (m_notifying || !m_source) return m_notifying;
  std::weak_ptr<Reachability> weak = weak_from_this();
  // The source may call from its own thread: the state is read on the main one.
  m_watch = m_source->watch([weak] {
    MainQueue::post([weak] {
      if (auto self = weak.lock(); self && self->m_notifying) self->update(false);
    });
  });
  m_notifying = true;
  MainQueue::post([weak] {
    // Forced only if nothing was posted before, so a restart after stopNotifier posts only real
    // changes.
    if (auto self = weak.lock(); self && self->m_notifying) self->update(!self->m_reported);
  });
  // m_notifying stays true even with no watch, so the initial report still arrives.
  return m_watch != nullptr;
}

void Reachability::stopNotifier() {
  // Queued callbacks check m_notifying, so those already posted drop out.
  m_notifying = false;
  m_watch.reset();
}

NetworkStatus Reachability::currentReachabilityStatus() const {
  return m_source ? evaluateStatus(m_source->interfaces(), m_needs_default_route) : NetworkStatus::NotReachable;
}

bool Reachability::connectionRequired() const {
  bool required = false;
  if (m_source) evaluateStatus(m_source->interfaces(), m_needs_default_route, &required);
  return required;
}

void Reachability::update(bool first) {
  bool required = false;
  const NetworkStatus status =
      m_source ? evaluateStatus(m_source->interfaces(), m_needs_default_route, &required) : NetworkStatus::NotReachable;
  // first posts even when the pair equals the defaults (NotReachable, false).
  if (!first && status == m_last_status && required == m_last_required) return;
  m_reported = true;
  m_last_status = status;
  m_last_required = required;
  // Holds the monitor alive while observers run, in case one drops the last owner.
  auto keep = shared_from_this();
  NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, this);
}

}  // namespace platform::network
