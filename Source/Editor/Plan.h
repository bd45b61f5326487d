#pragma once
// One editable plan world: the plan model and the magnet scene its objects
// register with. The Vault comes first so a Plan serves wherever its Vault is
// asked for; the magnet scene goes first on destruction.
#include "Model/Magnets/MagnetScene.h"
#include "Model/Vault.h"

class Plan {
 public:
  Plan() { m_vault.prepare(); }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  Vault& vault() { return m_vault; }
  const Vault& vault() const { return m_vault; }
  MagnetScene& magnet_scene() { return m_magnet_scene; }

 private:
  Vault m_vault;
  MagnetScene m_magnet_scene;
};
