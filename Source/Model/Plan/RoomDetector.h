#pragma once
// Finds the rooms closed by newly inserted walls. Bound to one plan graph; it
// keeps nothing between calls.
namespace vault {

class LandSurveyor;

class RoomDetector {
 public:
  explicit RoomDetector(LandSurveyor& surveyor) : m_surveyor(&surveyor) {}
  RoomDetector(const RoomDetector&) = delete;
  RoomDetector& operator=(const RoomDetector&) = delete;

  LandSurveyor& surveyor() const { return *m_surveyor; }

 private:
  LandSurveyor* m_surveyor;
};

}  // namespace vault
