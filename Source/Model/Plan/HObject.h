#pragma once
// Common base of the plan objects: identifier, display name, the two marks the
// plan graph engine sets during an edit, and the magnet-layer hooks.
#include <cstdint>
#include <string>
#include <string_view>

class UniqueIDFactory;

namespace vault {

class HObject {
 public:
  HObject(const HObject&) = delete;
  HObject& operator=(const HObject&) = delete;

  virtual void add_magnet_layer(int /*layer*/) {}
  virtual void remove_magnet_layer(int /*layer*/) {}

  const std::string& id() const { return m_id; }
  const std::string& name() const { return m_name; }
  void set_name(std::string name);
  // The number of the identifier, or -1 when it has none.
  int numeric_id() const;
  void rename(const std::string& wanted);
  // Loader hook for saved wall and room numbers. A negative or oversized
  // number keeps the current identifier.
  void renumber(std::string_view tag, std::int64_t number);

  bool is_obsolete() const { return m_obsolete; }
  void set_obsolete(bool mark) { m_obsolete = mark; }
  bool is_pending() const { return m_pending; }
  void set_pending(bool mark) { m_pending = mark; }

  UniqueIDFactory& id_factory() const { return *m_factory; }
  // Creation order within the process; the plan's ordered sets use it so
  // that scans, dumps and tie-breaks repeat from run to run.
  std::uint64_t serial() const { return m_serial; }
  // Changes, to a number no object had before, whenever something the plan
  // saver writes of the object changes (its identifier, or what the kind of
  // object adds: its name, a point's position, a wall's width, height,
  // visibility and ends, a room's loop of walls).
  std::uint64_t revision() const { return m_revision; }
  enum class Family { kStructure, kFurnishing, kOpening };
  // The last revision given to any object: while it stays, no object
  // changed and none was made. The same for the objects of each family:
  // the plan's structure (points, walls, rooms), furnishings, openings.
  static std::uint64_t last_revision();
  static std::uint64_t last_revision(Family family);
  // Changes whenever an object's identifier changes after it was made.
  static std::uint64_t last_rename();
  // Something changed the object's materials on its node behind the
  // node's back (a texture painted on a part): it is written afresh.
  void materials_changed() { revised(); }

 protected:
  // tag_or_id is a tag for a fresh identifier or a whole identifier. With a
  // kind, a whole identifier must be a sound one of that tag (saved data).
  HObject(UniqueIDFactory& factory, const std::string& tag_or_id, std::string name,
          std::string_view kind = {}, Family family = Family::kStructure);
  // Objects are destroyed through their own class or their Selection part.
  ~HObject();
  void revised();
  // Told after every revision (not while the object is being made).
  virtual void on_revised() {}

 private:
  void stamp_revision();

  bool m_obsolete = false;
  bool m_pending = false;
  Family m_family;
  std::string m_id;
  std::string m_name;
  UniqueIDFactory* m_factory;
  std::uint64_t m_serial;
  std::uint64_t m_revision;
};

// Orders plan-object pointers by creation.
struct BySerial {
  template <class T>
  bool operator()(const T* a, const T* b) const {
    return a->serial() < b->serial();
  }
};

}  // namespace vault
