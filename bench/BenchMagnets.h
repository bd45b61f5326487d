#pragma once
// The magnets of every wall and point register in a scene, as in the editor.
#include "Model/Magnets/MagnetScene.h"

struct BenchMagnets {
  BenchMagnets() {
    dispatcher.set_magnet_scene(&scene);
    MagnetDispatcherSlot::set(&dispatcher);
  }
  ~BenchMagnets() { MagnetDispatcherSlot::set(nullptr); }
  BenchMagnets(const BenchMagnets&) = delete;
  BenchMagnets& operator=(const BenchMagnets&) = delete;
  MagnetScene scene;
  MagnetDispatcher dispatcher;
};
