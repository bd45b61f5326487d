// JPEG through libjpeg-turbo. libjpeg reports errors by calling a handler that
// must not return; ours longjmps back. Each setjmp sits in a small function
// that owns no C++ objects and only writes through a pointer to state held by
// its caller, so the jump skips no destructor and leaves no indeterminate
// local behind.
#include <algorithm>
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "Platform/image/Image.h"

namespace platform {
namespace {

// A progressive file can hold any number of scans, each a full pass over the
// coefficients; real files use about ten.
constexpr int kMaxScans = 1000;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// Warnings about damaged data make the decode fail: libjpeg would otherwise
// hand back a half-grey picture as a success.
void onMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_BOGUS_ICC:
      return;
    default:
      (*info->err->error_exit)(info);
  }
}

void onProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) {
    info->err->msg_code = JERR_BAD_PROGRESSION;
    (*info->err->error_exit)(info);
  }
}

void installErrorManager(ErrorManager& manager) {
  jpeg_std_error(&manager.base);
  manager.base.error_exit = onError;
  manager.base.emit_message = onMessage;
  manager.message[0] = '\0';
}

struct DecodeState {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
  bool created = false;
  const std::string* bytes = nullptr;
  Image* image = nullptr;
  const char* refusal = nullptr;  // a reason of our own, not libjpeg's
  std::int64_t maxPixels = kMaxImagePixels;
};

// Returns true on success. Allocation failure throws out of here as
// std::bad_alloc, only from our own frame (never from inside libjpeg).
bool runDecode(DecodeState* state) {
  if (setjmp(state->errors.jump)) return false;

  jpeg_create_decompress(&state->info);
  state->created = true;
  state->progress.progress_monitor = onProgress;
  state->info.progress = &state->progress;
  jpeg_mem_src(&state->info, reinterpret_cast<const unsigned char*>(state->bytes->data()),
               static_cast<unsigned long>(state->bytes->size()));
  if (jpeg_read_header(&state->info, TRUE) != JPEG_HEADER_OK) {
    state->refusal = "no JPEG image";
    return false;
  }
  if (state->info.image_width == 0 || state->info.image_height == 0 ||
      std::int64_t{state->info.image_width} * state->info.image_height > kMaxImagePixels) {
    state->refusal = "image too large";
    return false;
  }
  // Decoded smaller when asked for less: libjpeg scales while it decodes.
  state->info.scale_num = 1;
  for (unsigned denominator = 1; denominator <= 8; denominator *= 2) {
    state->info.scale_denom = denominator;
    jpeg_calc_output_dimensions(&state->info);
    if (std::int64_t{state->info.output_width} * state->info.output_height <= state->maxPixels) break;
  }
  const std::int64_t width = state->info.output_width;
  const std::int64_t height = state->info.output_height;
  if (width * height > state->maxPixels) {
    state->refusal = "image too large";
    return false;
  }
  switch (state->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
      break;
    default:
      state->refusal = "unsupported JPEG colour space";
      return false;
  }
  state->info.out_color_space = JCS_EXT_RGBA;

  Image& image = *state->image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(static_cast<std::size_t>(width * height * 4));

  jpeg_start_decompress(&state->info);
  if (state->info.output_components != 4) {
    state->refusal = "unexpected JPEG output";
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  while (state->info.output_scanline < state->info.output_height) {
    JSAMPROW row = image.pixels.data() + state->info.output_scanline * stride;
    if (jpeg_read_scanlines(&state->info, &row, 1) != 1) {
      state->refusal = "truncated JPEG data";
      return false;
    }
  }
  jpeg_finish_decompress(&state->info);
  return true;
}

struct EncodeState {
  jpeg_compress_struct info{};
  ErrorManager errors{};
  bool created = false;
  const Image* image = nullptr;
  int quality = 100;
  unsigned char* buffer = nullptr;  // malloc'ed by jpeg_mem_dest
  unsigned long size = 0;
};

bool runEncode(EncodeState* state) {
  if (setjmp(state->errors.jump)) return false;

  jpeg_create_compress(&state->info);
  state->created = true;
  jpeg_mem_dest(&state->info, &state->buffer, &state->size);

  const Image& image = *state->image;
  state->info.image_width = static_cast<JDIMENSION>(image.width);
  state->info.image_height = static_cast<JDIMENSION>(image.height);
  state->info.input_components = 4;
  state->info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&state->info);
  jpeg_set_quality(&state->info, state->quality, TRUE);
  if (state->quality >= 90) {
    // Full chroma resolution: at the top qualities subsampling would be the
    // largest error left.
    for (int c = 0; c < state->info.num_components; ++c) {
      state->info.comp_info[c].h_samp_factor = 1;
      state->info.comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&state->info, TRUE);

  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  while (state->info.next_scanline < state->info.image_height) {
    const std::size_t line = state->info.next_scanline;
    const std::size_t source = image.flipped ? image.height - 1 - line : line;
    auto* row = const_cast<JSAMPROW>(image.pixels.data() + source * stride);
    jpeg_write_scanlines(&state->info, &row, 1);
  }
  jpeg_finish_compress(&state->info);
  return true;
}

void setError(std::string* error, const char* text) {
  if (error) *error = text;
}

}  // namespace

std::optional<Image> decodeJpeg(const std::string& bytes, std::string* error,
                                std::int64_t maxPixels) {
  if (bytes.empty()) {
    setError(error, "empty JPEG data");
    return std::nullopt;
  }
  Image image;
  DecodeState state;
  state.bytes = &bytes;
  state.image = &image;
  state.maxPixels = maxPixels;
  installErrorManager(state.errors);
  state.info.err = &state.errors.base;

  bool ok = false;
  try {
    ok = runDecode(&state);
  } catch (const std::bad_alloc&) {
    state.refusal = "out of memory";
  }
  if (state.created) jpeg_destroy_decompress(&state.info);
  if (!ok) {
    setError(error, state.refusal ? state.refusal : state.errors.message);
    return std::nullopt;
  }
  return image;
}

std::string encodeJpeg(const Image& image, float quality, std::string* error) {
  if (!image.valid() || image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION) {
    setError(error, "invalid image");
    return {};
  }
  if (!std::isfinite(quality)) {
    setError(error, "invalid quality");
    return {};
  }
  EncodeState state;
  state.image = &image;
  state.quality = std::clamp(static_cast<int>(std::lround(quality * 100.0f)), 1, 100);
  installErrorManager(state.errors);
  state.info.err = &state.errors.base;

  const bool ok = runEncode(&state);
  if (state.created) jpeg_destroy_compress(&state.info);
  std::string out;
  if (ok && state.buffer) {
    try {
      out.assign(reinterpret_cast<const char*>(state.buffer), state.size);
    } catch (const std::bad_alloc&) {
      out.clear();
    }
  }
  std::free(state.buffer);
  if (out.empty()) setError(error, ok ? "out of memory" : state.errors.message);
  return out;
}

}  // namespace platform
