#pragma once
// One pass of the pipeline: its token list, how its target is cleared, where
// it draws and whether its pixels are read back afterwards.
#include <memory>

#include "Engine/pipeline/ClearState.h"
#include "Engine/pipeline/Token.h"
#include "Engine/toolbox/NonCopyable.h"

namespace vistra::hal {
struct RenderTarget;
struct Texture2D;
}  // namespace vistra::hal

namespace vistra::pipeline {

class Pass : public toolbox::meta::NonCopyable {
 public:
  // The name is kept, not copied: pass a string that lives as long.
  explicit Pass(const char* name);
  ~Pass();

  const char* get_name() const { return m_name; }
  void set_clear(const ClearState& clear) { m_clear = clear; }
  ClearState& get_clear() { return m_clear; }
  const ClearState& get_clear() const { return m_clear; }
  void set_target(hal::RenderTarget* target, bool read_back) {
    m_target = target;
    m_read_back = read_back;
  }
  hal::RenderTarget* get_target() const { return m_target; }
  bool get_read_back() const { return m_read_back; }
  TokenList& get_tokens() { return *m_tokens; }
  // Destroys every token, keeps the list's storage.
  void clear_tokens() { m_tokens->clear(); }

  bool is_enabled() const { return m_enabled; }
  void set_enabled(bool enabled) { m_enabled = enabled; }
  hal::Texture2D* get_shadow_map() const { return m_shadow_map; }
  void set_shadow_map(hal::Texture2D* map) { m_shadow_map = map; }
  hal::Texture2D* get_shadow_map2() const { return m_shadow_map2; }
  void set_shadow_map2(hal::Texture2D* map) { m_shadow_map2 = map; }

 private:
  const char* m_name;
  std::unique_ptr<TokenList> m_tokens;
  ClearState m_clear;
  hal::RenderTarget* m_target = nullptr;
  bool m_read_back = false;
  bool m_enabled = true;
  hal::Texture2D* m_shadow_map = nullptr;
  hal::Texture2D* m_shadow_map2 = nullptr;
};

}  // namespace vistra::pipeline
