#pragma once
// The camera's zoom as the handle scale reads it: the camera controller owns
// the record and the handle scale service holds a pointer to it, so both
// always see the same values.
struct CameraZoomData {
  // Plan camera height in aerial mode, orbit radius in orbital mode; 3.2
  // after every change to or from first person.
  float m_camera_distance = 3.2f;
  // 0 aerial, 1 orbital, 2 first person.
  int m_camera_mode = 0;
};
