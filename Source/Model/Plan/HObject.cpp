/*
 * Gives each plan object an identifier from the shared factory, a creation serial and a revision
 * number, and returns the identifier to the factory when the object goes. All revisions come from
 * one process-wide counter: stamp_revision takes its next value and records it as its family's
 * latest. revised stamps and then calls on_revised; the constructor only stamps. rename and
 * renumber go through the factory and count each rename.
 */
#include "Model/Plan/HObject.h"

#include "Model/Identity/UniqueIDFactory.h"

#include <atomic>

namespace vault {

namespace {
std::uint64_t next_serial() {
  // The export world may be built off the main thread.
  static std::atomic<std::uint64_t> counter{0};
  // The first serial is 1.
  return ++counter;
}

std::atomic<std::uint64_t> g_revisions{0};
// The last revision of each family.
std::atomic<std::uint64_t> g_family_revisions[3] = {};
std::atomic<std::uint64_t> g_renames{0};

}  // namespace

HObject::HObject(UniqueIDFactory& factory, const std::string& tag_or_id, std::string name,
                 std::string_view kind, Family family)
    : m_family(family),
      m_id(kind.empty() ? factory.generate(tag_or_id) : factory.generate_for(kind, tag_or_id)),
      m_name(std::move(name)),
      m_factory(&factory),
      m_serial(next_serial()) {
  // Stamps without on_revised: derived parts are not built yet.
  stamp_revision();
}

HObject::~HObject() { m_factory->release(m_id); }

int HObject::numeric_id() const {
  const auto number = UniqueIDFactory::number_of(m_id);
  return number ? static_cast<int>(*number) : -1;
}

void HObject::stamp_revision() {
  m_revision = ++g_revisions;
  // The family's value is the array index, one slot for each of the three families.
  g_family_revisions[static_cast<int>(m_family)] = m_revision;
}

void HObject::revised() {
  stamp_revision();
  on_revised();
}

std::uint64_t HObject::last_revision() { return g_revisions.load(); }
std::uint64_t HObject::last_revision(Family family) {
  return g_family_revisions[static_cast<int>(family)].load();
}
std::uint64_t HObject::last_rename() { return g_renames.load(); }

void HObject::set_name(std::string name) {
  // An unchanged name stamps no revision.
  if (name == m_name) return;
  m_name = std::move(name);
  revised();
}

void HObject::rename(const std::string& wanted) {
  if (m_id == wanted) return;
  // The factory chooses the final identifier, which may differ from the wanted one.
  m_id = m_factory->rename(m_id, wanted);
  ++g_renames;
  revised();
}

void HObject::renumber(std::string_view tag, std::int64_t number) {
  if (number < 0 || static_cast<std::uint64_t>(number) > UniqueIDFactory::kLargestNumber) return;
  std::string wanted(tag);
  wanted += '_';
  // renumber("ROOM", 12) asks for "ROOM_12".
  wanted += std::to_string(number);
  rename(wanted);
}

}  // namespace vault
