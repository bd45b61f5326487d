// PNG through libpng. As for JPEG, libpng's error handler longjmps back into a
// small function that owns no C++ objects; all state lives with the caller.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <png.h>

#include "Platform/image/Image.h"

namespace platform {
namespace {

// Reached through libpng's error pointer. The jump returns control to the setjmp in runDecode or
// runEncode; an empty message means libpng gave no text.
struct ErrorState {
  std::jmp_buf jump;
  char message[128] = {};
};

// Copies libpng's text into the fixed buffer, cut to 127 characters, then jumps back; the setjmp
// there returns false.
[[noreturn]] void onError(png_structp png, png_const_charp text) {
  auto* errors = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", text ? text : "PNG error");
  std::longjmp(errors->jump, 1);
}

// Warnings are ignored, unlike the JPEG decoder, where warnings about damaged data fail the
// decode.
void onWarning(png_structp, png_const_charp) {}

// Lives in decodePng's frame, so it survives the longjmp; the row pointers are kept here because
// runDecode owns no C++ objects.
struct DecodeState {
  ErrorState errors;
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::string* bytes = nullptr;
  std::size_t offset = 0;
  Image* image = nullptr;
  std::vector<png_bytep> rows;
  const char* refusal = nullptr;
  std::int64_t maxPixels = kMaxImagePixels;
};

// Reads from the in-memory string. Since offset never passes size, the subtraction cannot wrap.
// png_error does not return: it jumps out with the message.
void readBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
  if (state->bytes->size() - state->offset < length) png_error(png, "truncated PNG data");
  std::memcpy(data, state->bytes->data() + state->offset, length);
  state->offset += length;
}

bool runDecode(DecodeState* state) {
  if (setjmp(state->errors.jump)) return false;

  state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state->errors, onError, onWarning);
  // Creation failing does not jump; the message stays empty, and decodePng reports "PNG error".
  if (!state->png) return false;
  state->info = png_create_info_struct(state->png);
  if (!state->info) return false;
  // `state` is passed so that readBytes can find the bytes and the offset.
  png_set_read_fn(state->png, state, readBytes);
  png_read_info(state->png, state->info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(state->png, state->info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  // The limit is the smaller of the caller's and the global one. Unlike JPEG, a larger image is
  // refused, not decoded smaller. The 64-bit product keeps 65535x65535 from overflowing.
  if (width == 0 || height == 0 ||
      static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) >
          std::min(state->maxPixels, kMaxImagePixels)) {
    state->refusal = "image too large";
    return false;
  }

  // Everything to 8-bit RGBA: palette and low-depth grey expanded, 16-bit
  // scaled down, grey copied to RGB, opaque alpha added where there is none.
  png_set_expand(state->png);
  if (depth == 16) png_set_scale_16(state->png);
  if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(state->png);
  // A tRNS chunk already becomes alpha through png_set_expand, so an opaque filler is added only
  // when there is neither alpha nor tRNS.
  if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(state->png, state->info, PNG_INFO_tRNS))
    png_set_add_alpha(state->png, 0xff, PNG_FILLER_AFTER);
  // Lets png_read_image run every interlace pass into the same rows.
  png_set_interlace_handling(state->png);
  png_read_update_info(state->png, state->info);

  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  // After the transforms, each row must be exactly width·4 bytes; any other layout is refused so
  // that rows cannot overrun the buffer.
  if (png_get_rowbytes(state->png, state->info) != stride) {
    state->refusal = "unexpected PNG layout";
    return false;
  }
  Image& image = *state->image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(stride * height);
  state->rows.resize(height);
  // The row pointers point into image.pixels top row first, so the result is not flipped.
  for (png_uint_32 y = 0; y < height; ++y) state->rows[y] = image.pixels.data() + y * stride;
  png_read_image(state->png, state->rows.data());
  // Reads the chunks after the image data; a file cut short there still fails through readBytes.
  png_read_end(state->png, nullptr);
  return true;
}

struct EncodeState {
  ErrorState errors;
  png_structp png = nullptr;
  png_infop info = nullptr;
  const Image* image = nullptr;
  std::vector<png_bytep> rows;  // already in file order
  std::string* out = nullptr;
};

// Appends libpng's output to the caller's string; an allocation failure becomes png_error, which
// jumps back to runEncode.
void writeBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    state->out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  // Outside the handler: the jump must not leave a catch block.
  if (failed) png_error(png, "out of memory");
}

// There is nothing to flush, since the output is a string.
void flushBytes(png_structp) {}

bool runEncode(EncodeState* state) {
  if (setjmp(state->errors.jump)) return false;

  state->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state->errors, onError, onWarning);
  if (!state->png) return false;
  state->info = png_create_info_struct(state->png);
  if (!state->info) return false;
  png_set_write_fn(state->png, state, writeBytes, flushBytes);
  // Always written as 8-bit RGBA, not interlaced.
  png_set_IHDR(state->png, state->info, static_cast<png_uint_32>(state->image->width),
               static_cast<png_uint_32>(state->image->height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(state->png, state->info);
  png_write_image(state->png, state->rows.data());
  png_write_end(state->png, nullptr);
  return true;
}

void setError(std::string* error, const char* text) {
  if (error) *error = text;
}

}  // namespace

std::optional<Image> decodePng(const std::string& bytes, std::string* error,
                               std::int64_t maxPixels) {
  // The signature is checked first, so data that is plainly not PNG never reaches libpng.
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    setError(error, "no PNG image");
    return std::nullopt;
  }
  Image image;
  DecodeState state;
  state.bytes = &bytes;
  state.image = &image;
  state.maxPixels = maxPixels;

  bool ok = false;
  try {
    ok = runDecode(&state);
  } catch (const std::bad_alloc&) {
    state.refusal = "out of memory";
  }
  // Runs on success and on failure alike, freeing whatever runDecode had created.
  png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
  if (!ok) {
    // Our own reason comes first, then libpng's text, then a generic one.
    setError(error, state.refusal          ? state.refusal
                    : state.errors.message[0] ? state.errors.message
                                              : "PNG error");
    return std::nullopt;
  }
  return image;
}

std::string encodePng(const Image& image, std::string* error) {
  if (!image.valid()) {
    setError(error, "invalid image");
    return {};
  }
  std::string out;
  bool ok = false;
  try {
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    // PNG holds straight alpha.
    std::vector<std::uint8_t> straight;
    const std::uint8_t* pixels = image.pixels.data();
    // Only a premultiplied image is copied and converted; a straight one is written from its own
    // pixels.
    if (image.premultiplied) {
      straight = image.pixels;
      for (std::size_t i = 0; i < straight.size(); i += 4) {
        const unsigned alpha = straight[i + 3];
        for (int c = 0; c < 3; ++c) {
          // The division is rounded: a value of 64 with alpha 128 gives (64·255+64)/128 = 128.
          // Colours above their alpha are clamped to 255, and alpha 0 gives black.
          const unsigned value = alpha ? (straight[i + c] * 255u + alpha / 2) / alpha : 0;
          straight[i + c] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
        }
      }
      pixels = straight.data();
    }
    EncodeState state;
    state.image = &image;
    state.out = &out;
    state.rows.resize(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
      // A flipped image is written upright: with height 3, file row 0 comes from stored row 2.
      const int source = image.flipped ? image.height - 1 - y : y;
      state.rows[static_cast<std::size_t>(y)] =
          const_cast<png_bytep>(pixels + static_cast<std::size_t>(source) * stride);
    }
    ok = runEncode(&state);
    // Destroyed whether or not runEncode succeeded.
    png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
    if (!ok) setError(error, state.errors.message[0] ? state.errors.message : "PNG error");
  } catch (const std::bad_alloc&) {
    setError(error, "out of memory");
  }
  // Output already appended before a failure is dropped, so failure always yields an empty string.
  if (!ok) out.clear();
  return out;
}

}  // namespace platform
