#pragma once
// Bundle textures by stem: a PVRTC .pvr in "Data//Textures//PVR" first, then
// the image of the given extension there or in "Data//SkyBox".
#include "Engine/pipeline/Texture.h"

namespace vistra::hal {
class Renderer;
}

namespace vistra::pipeline {

// `name` may carry folders: only its last component is used. The
// extension's case does not matter.
TextureData load_texture_data(const char* name, const char* extension);

// The renderer through which textures and models are made outside a frame.
void set_texture_loader_renderer(hal::Renderer* renderer);
hal::Renderer* get_texture_loader_renderer();

}  // namespace vistra::pipeline
