#pragma once
// Turns the camera controller's zoom distance into the sizes that keep
// handles, snapping and plan picking the same size on screen. One service
// per process, over the controller's live `CameraZoomData`; once created it
// is the plan model's scaled-size source and the engine's zoom-factor
// source.
#include "Model/Bridges/HandleScale.h"

struct CameraZoomData;

namespace HandleScaleService {

inline constexpr float k_default_size = 0.08f;

// Creates the service over the record (read live, never copied) and
// installs it; a second call changes nothing. The record must outlive the
// service.
void create(const CameraZoomData* zoom);
// Uninstalls and deletes the service (the camera controller is going away).
void destroy();
bool exists();

// 0.1 when the distance is at most 0.1; otherwise distance / r x size, with
// r the camera mode's reference distance (3.2 aerial, 1.7 orbital, the
// distance itself in first person; 3.2 when r is 0). 0.08 before `create`.
// (`scaled_size()` itself is declared with the plan model's source.)

// 0.1 when the distance is at most 0.1; otherwise (distance - 3.2) / (50 -
// 3.2), negative below 3.2. 0 before `create`.
float zoom_factor();
// The size the scaled size grows from: drags set their own reach (wall
// drawing 0.08, wall move 0.01, point, room and furnishing moves 0.02).
void set_size(float size);
void reset_size();
float size();

}  // namespace HandleScaleService
