/*
 * Encodes a frame as a palette PNG through libpng, whose memory, output and error callbacks share
 * one WriteState. A callback that fails records the cause there. Errors leave the encoding step by
 * a jump, so whatever owns memory lives in the calling function, which frees libpng's structures
 * first and only then turns the recorded cause into an exception or a text.
 */
#include "picture/png_image.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <new>
#include <system_error>
#include <vector>

namespace keldoran {

namespace {

// libpng keeps this object's address from its creation on, so it must outlive the png structure.
struct WriteState {
  std::FILE* file;
  int write_error = 0;
  bool out_of_memory = false;
  char message[128] = {};
};

extern "C" void write_data(png_structp png, png_bytep data, std::size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, state->file) != length) {
    // A nonzero value marks a failed write, so EIO stands in when the system left no error number.
    state->write_error = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

// The stream is flushed once, with its result checked, after the encoding is done.
extern "C" void flush_data(png_structp) {}

// libpng's and zlib's memory, so that running out is told as ours is.
extern "C" png_voidp allocate(png_structp png, png_alloc_size_t size) {
  void* memory = std::malloc(size);
  if (memory == nullptr) static_cast<WriteState*>(png_get_mem_ptr(png))->out_of_memory = true;
  return memory;
}

extern "C" void release(png_structp, png_voidp memory) { std::free(memory); }

extern "C" void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  // A longer message is cut to 127 characters.
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// A warning while writing only says that libpng adjusted a setting; the
// picture is still whole.
extern "C" void on_warning(png_structp, png_const_charp) {}

// libpng leaves by longjmp on an error, so nothing here has a destructor.
bool encode(png_structp png, png_infop info, const Frame& frame, const PictureShape& shape, int compression,
            const png_color* colours, png_bytep row) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_compression_level(png, compression);
  png_set_IHDR(png, info, static_cast<png_uint_32>(shape.width()), static_cast<png_uint_32>(shape.height()), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, static_cast<int>(palette_size));
  png_write_info(png, info);
  // Matches no screen row, so the first picture row is always widened.
  int widened_row = -1;
  for (int y = 0; y < shape.height(); ++y) {
    const int source_row = shape.source_row(y);
    const std::uint8_t* source = frame.pixels.data() + static_cast<std::size_t>(source_row) * screen_width;
    if (shape.scale == 1) {
      png_write_row(png, source);
      continue;
    }
    // Rows that show the same screen row are widened once.
    if (source_row != widened_row) {
      // Source rows never go backwards as y grows, so remembering one is enough. On a monitor at
      // scale 2, 480 picture rows show 200 screen rows, and each is widened once and written two
      // or three times.
      png_bytep out = row;
      for (int x = 0; x < screen_width; ++x) {
        for (int copy = 0; copy < shape.scale; ++copy) *out++ = source[x];
      }
      widened_row = source_row;
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool write_indexed_png(std::FILE* file, const Frame& frame, const PictureShape& shape, int compression,
                       std::string& problem) {
  // Allocated before libpng is entered, so that no jump can pass over its destructor.
  std::vector<png_byte> row(static_cast<std::size_t>(shape.width()));
  png_color colours[palette_size];
  for (std::size_t i = 0; i < palette_size; ++i) {
    const Rgb6& entry = frame.palette[i];
    colours[i] = png_color{widen_component(entry.red), widen_component(entry.green), widen_component(entry.blue)};
  }
  WriteState state{file};
  png_structp png =
      png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning, &state, allocate, release);
  if (png == nullptr) throw std::bad_alloc{};
  png_infop info = png_create_info_struct(png);
  bool written = false;
  bool had_memory = info != nullptr;
  if (had_memory) {
    png_set_write_fn(png, &state, write_data, flush_data);
    written = encode(png, info, frame, shape, compression, colours, row.data());
  }
  png_destroy_write_struct(&png, &info);
  // Tested before the written flag, because running out of memory can also end the encoding with a
  // libpng message, and the caller should see it as bad_alloc.
  if (!had_memory || state.out_of_memory) throw std::bad_alloc{};
  if (!written) {
    problem = state.write_error != 0 ? std::error_code(state.write_error, std::generic_category()).message()
                                     : std::string{state.message};
    return false;
  }
  // Cleared so that a number left by an earlier call is not told as the reason for a failed flush.
  errno = 0;
  // Data may still sit in the stream's buffer, so a full disk can show only now. The file stays
  // open for the caller.
  if (std::fflush(file) != 0 || std::ferror(file) != 0) {
    problem = std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message();
    return false;
  }
  return true;
}

}  // namespace keldoran
