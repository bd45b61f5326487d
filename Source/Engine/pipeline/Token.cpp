/*
 * Appends default-constructed render tokens to a list and returns them for filling in; token_base
 * reads the shared Token base out of any variant.
 */
#include "Engine/pipeline/Token.h"

namespace vistra::pipeline {
namespace {

template <class T>
T& append(TokenList& list) {
  // The returned reference points into the vector, so it holds only until the next append to the
  // same list reallocates it.
  list.emplace_back(T{});
  return boost::get<T>(list.back());
}

struct BaseVisitor : boost::static_visitor<const Token&> {
  template <class T>
  const Token& operator()(const T& token) const {
    // Every alternative derives from Token, so the reference converts to the base without a copy.
    return token;
  }
};

}  // namespace

DrawToken& append_draw(TokenList& list) { return append<DrawToken>(list); }
DrawIndexedToken& append_draw_indexed(TokenList& list) { return append<DrawIndexedToken>(list); }
VertexToken& append_vertex(TokenList& list) { return append<VertexToken>(list); }
IndexToken& append_index(TokenList& list) { return append<IndexToken>(list); }
TexturesToken& append_textures(TokenList& list) { return append<TexturesToken>(list); }
EffectToken& append_effect(TokenList& list) { return append<EffectToken>(list); }
UniformsToken& append_uniforms(TokenList& list) { return append<UniformsToken>(list); }
RenderStatesToken& append_render_states(TokenList& list) { return append<RenderStatesToken>(list); }
DebugToken& append_debug(TokenList& list) { return append<DebugToken>(list); }

const Token& token_base(const TokenVariant& token) {
  BaseVisitor visitor;
  return boost::apply_visitor(visitor, token);
}

}  // namespace vistra::pipeline
