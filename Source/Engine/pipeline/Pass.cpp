/*
 * Creates a pass with its own empty token list, which is destroyed along with the pass.
 */
#include "Engine/pipeline/Pass.h"

namespace vistra::pipeline {

Pass::Pass(const char* name) : m_name(name), m_tokens(std::make_unique<TokenList>()) {}

Pass::~Pass() = default;

}  // namespace vistra::pipeline
