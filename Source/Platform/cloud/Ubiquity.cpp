/*
 * Provides the store base's shared machinery and the process-wide default store. Identity tokens
 * are archived as a keyed-archive object of one class holding one string identifier; decoding
 * rejects a missing or empty identifier. makeQuery hands out queries bound weakly to the store and
 * keeps weak references to them, so notifyQueries reaches those still alive. defaultStore creates
 * a FolderUbiquityStore on demand unless setDefaultStore has placed another.
 */
#include "Platform/cloud/Ubiquity.h"

#include <algorithm>

#include "Platform/cloud/FolderUbiquityStore.h"
#include "Platform/cloud/MetadataQuery.h"
#include "Platform/foundation/KeyedArchive.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/RunLoop.h"

namespace platform::cloud {

namespace {

constexpr const char* kTokenClass = "CloudIdentityToken";
constexpr const char* kTokenKey = "identifier";

class ArchivedToken final : public ArchiveObject {
 public:
  explicit ArchivedToken(std::string identifier) : identifier(std::move(identifier)) {}
  std::string archiveClassName() const override { return kTokenClass; }
  void encodeWithCoder(KeyedEncoder& coder) const override { coder.encodeObject(identifier, kTokenKey); }

  static std::shared_ptr<const ArchiveObject> decode(KeyedDecoder& coder) {
    const ArchiveValue value = coder.decodeObject(kTokenKey);
    const std::string* identifier = value.asString();
    if (!identifier || identifier->empty()) {
      coder.failWithError("identity token without identifier");
      return nullptr;
    }
    return std::make_shared<ArchivedToken>(*identifier);
  }

  std::string identifier;
};

void registerTokenClass() {
  // A function-local static runs the registration once, even with concurrent callers.
  static const bool registered = [] {
    KeyedUnarchiver::registerClass(kTokenClass, &ArchivedToken::decode);
    return true;
  }();
  (void)registered;
}

std::mutex& defaultStoreMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<UbiquityStore>& defaultStoreSlot() {
  // Never destroyed: queries and late callers may still reach it at exit.
  static auto* slot = new std::shared_ptr<UbiquityStore>();
  return *slot;
}

}  // namespace

std::string archiveIdentityToken(const IdentityToken& token) {
  return KeyedArchiver::archivedData(std::make_shared<ArchivedToken>(token.identifier()));
}

std::optional<IdentityToken> unarchiveIdentityToken(std::string_view bytes) {
  registerTokenClass();
  // The token class is registered just above, so the decoder can build it.
  auto root = KeyedUnarchiver::unarchivedObject(bytes, withFoundationClasses({kTokenClass}));
  if (!root) return std::nullopt;
  auto token = root->as<ArchivedToken>();
  // A valid archive whose root is some other class gives no token.
  if (!token) return std::nullopt;
  return IdentityToken(token->identifier);
}

UbiquityStore::~UbiquityStore() = default;

std::shared_ptr<MetadataQuery> UbiquityStore::makeQuery() {
  // weak_from_this needs the store owned by a shared_ptr; the query holds the store only weakly.
  auto query = std::make_shared<MetadataQuery>(weak_from_this(), queryPollInterval());
  std::lock_guard lock(m_queriesMutex);
  // Expired entries are pruned here, so the list does not grow with dead queries.
  std::erase_if(m_queries, [](const auto& weak) { return weak.expired(); });
  m_queries.push_back(query);
  return query;
}

void UbiquityStore::notifyQueries() {
  std::vector<std::shared_ptr<MetadataQuery>> live;
  {
    std::lock_guard lock(m_queriesMutex);
    for (const auto& weak : m_queries) {
      if (auto query = weak.lock()) live.push_back(std::move(query));
    }
  }
  // Called outside the lock on strong references gathered under it, so each query stays alive
  // through the loop.
  for (const auto& query : live) query->storeDidChange();
}

void UbiquityStore::postVersionsDidChange(const Path& url) {
  std::weak_ptr<UbiquityStore> weak = weak_from_this();
  MainQueue::post([weak, url] {
    // A store destroyed before this turn posts nothing.
    if (auto self = weak.lock()) {
      NotificationCenter::defaultCenter().post(kItemVersionsDidChangeNotification, self.get(),
                                               {{kURLKey, url}});
    }
  });
}

std::shared_ptr<UbiquityStore> defaultStore() {
  std::lock_guard lock(defaultStoreMutex());
  auto& slot = defaultStoreSlot();
  // Also runs after setDefaultStore(nullptr), giving a fresh folder store.
  if (!slot) slot = std::make_shared<FolderUbiquityStore>();
  return slot;
}

void setDefaultStore(std::shared_ptr<UbiquityStore> store) {
  std::lock_guard lock(defaultStoreMutex());
  // Callers already holding the previous store keep it alive.
  defaultStoreSlot() = std::move(store);
}

}  // namespace platform::cloud
