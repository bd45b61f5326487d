/*
 * Defines the render commands as plain structs deriving from Token, each tagged with its type and
 * held by value in a variant list. Builders add tokens through the append functions and fill in
 * the token each returns; replay reads get_type or the variant to dispatch. Buffer, texture,
 * effect and uniform-block pointers refer to objects held elsewhere.
 */
#pragma once
// Render commands that appearances record during a build and the pipeline
// replays pass by pass. Pointers in tokens are not owned: what they point to
// outlives the frame.
#include <boost/variant.hpp>

#include <cstdint>
#include <vector>

namespace vistra::hal {
struct VertexBuffer;
struct IndexBuffer;
struct Texture2D;
struct Effect;
}  // namespace vistra::hal

namespace vistra::pipeline {

class UniformBlock;

// The values are fixed because Token stores them in 4 bits; anything above 15 would alias a
// smaller value.
enum TokenType : int {
  k_token_draw = 0,
  k_token_draw_indexed = 1,
  k_token_vertex = 2,
  k_token_index = 3,
  k_token_textures = 4,
  k_token_effect = 5,
  k_token_uniforms = 6,
  k_token_render_states = 7,
  k_token_debug = 8,
};

class Token {
 public:
  // Keeps only the low 4 bits of the type.
  explicit Token(int type) : m_type(static_cast<std::uint8_t>(type & 0xF)) {}
  // Copying stays available alongside the virtual destructor, so token structs can be copied into
  // and out of the variant.
  Token(const Token&) = default;
  Token& operator=(const Token&) = default;
  virtual ~Token() = default;

  // Use this rather than the variant's index, because the variant lists its alternatives in
  // another order: EffectToken is its third alternative while k_token_effect is 5.
  int get_type() const { return m_type; }

 private:
  std::uint8_t m_type;
};

struct DrawToken : Token {
  DrawToken() : Token(k_token_draw) {}
  int m_primitive = 0;
  // The count and first vertex are 16-bit, so each tops out at 65535.
  std::uint16_t m_count = 0;
  std::uint16_t m_first = 0;
};

struct DrawIndexedToken : Token {
  DrawIndexedToken() : Token(k_token_draw_indexed) {}
  int m_index_type = 0;
  int m_primitive = 0;
  std::uint16_t m_count = 0;
  std::uint16_t m_first = 0;
};

struct VertexToken : Token {
  VertexToken() : Token(k_token_vertex) {}
  hal::VertexBuffer* m_vertex_buffer = nullptr;
};

struct IndexToken : Token {
  IndexToken() : Token(k_token_index) {}
  hal::IndexBuffer* m_index_buffer = nullptr;
};

struct TexturesToken : Token {
  TexturesToken() : Token(k_token_textures) {}
  hal::Texture2D* m_texture = nullptr;
  std::uint8_t m_unit = 0;
};

struct EffectToken : Token {
  EffectToken() : Token(k_token_effect) {}
  hal::Effect* m_effect = nullptr;
};

struct UniformsToken : Token {
  UniformsToken() : Token(k_token_uniforms) {}
  UniformBlock* m_uniforms = nullptr;  // owned by the frame's block list
};

struct RenderStatesToken : Token {
  // These bits combine in m_states; k_double_sided and k_cull_front are off by default.
  enum Bits : std::uint8_t {
    k_depth_test = 1,
    k_depth_write = 2,
    k_blend = 4,
    k_front_face_ccw = 8,
    k_double_sided = 16,
    k_cull_front = 32,
  };
  RenderStatesToken() : Token(k_token_render_states) {}
  std::uint8_t m_states = k_depth_test | k_blend | k_front_face_ccw;  // 13
};

struct DebugToken : Token {
  DebugToken() : Token(k_token_debug) {}
};

using TokenVariant = boost::variant<DrawToken, DrawIndexedToken, EffectToken, VertexToken, IndexToken,
                                    UniformsToken, TexturesToken, RenderStatesToken, DebugToken>;
using TokenList = std::vector<TokenVariant>;

// Each returns a reference to the new last element, valid only until the list grows again.
DrawToken& append_draw(TokenList& list);
DrawIndexedToken& append_draw_indexed(TokenList& list);
VertexToken& append_vertex(TokenList& list);
IndexToken& append_index(TokenList& list);
TexturesToken& append_textures(TokenList& list);
EffectToken& append_effect(TokenList& list);
UniformsToken& append_uniforms(TokenList& list);
RenderStatesToken& append_render_states(TokenList& list);
DebugToken& append_debug(TokenList& list);

// The common base of whichever token the variant holds.
const Token& token_base(const TokenVariant& token);

}  // namespace vistra::pipeline
