// keldoran-encode: makes a landscape file from a picture or a height map.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/output_file.hpp"
#include "programs/encode/byte_source.hpp"
#include "programs/encode/encode_options.hpp"
#include "cli/tool_main.hpp"
#include "programs/encode/end_request.hpp"
#include "programs/encode/held_picture.hpp"
#include "programs/encode/record_writer.hpp"
#include "programs/encode/sample_mapping.hpp"
#include "runtime/platform/arguments.hpp"
#include "runtime/signals.hpp"
#include "runtime/standard_descriptors.hpp"
#include "viewer/image_layout.hpp"

namespace {

using namespace keldoran;

std::vector<std::uint8_t> landscape_samples(const EncodeOptions& options) {
  const std::string name = picture_name(options.picture);
  LandscapeRules rules = options.rules;
  if (!options.fit && !options.auto_range) {
    // Row by row: nothing of the picture is held but its samples.
    LandscapeBuilder builder(rules, name);
    read_picture(options.picture, options.source, builder);
    return builder.take_samples();
  }
  HeldPicture picture;
  {
    HeldPictureSink held(name, options.fit);
    read_picture(options.picture, options.source, held);
    picture = held.take();
  }
  if (options.fit) picture = fitted_to_screen(picture, options.samples ? samples_per_row : 2 * samples_per_row, name);
  if (options.auto_range) rules.map = own_range(picture, options.clip_percent, rules.map.band);
  LandscapeBuilder builder(rules, name);
  picture.replay(builder);
  return builder.take_samples();
}

void write_to_standard_output(const std::vector<std::uint8_t>& samples, Layout layout) {
  ignore_broken_pipes();
  write_records(stdout, samples, layout);
  flush_standard_output();
}

void encode(const EncodeOptions& options) {
  std::vector<std::uint8_t> samples = landscape_samples(options);
  const std::size_t records = samples.size() / samples_per_row;
  end_if_asked();
  if (options.output == "-") {
    write_to_standard_output(samples, options.layout);
  } else {
    if (options.picture != "-" && same_file(options.picture, options.output)) {
      fail(quoted_name(options.output) + " is the picture itself; name another output with -o");
    }
    OutputFile output(options.output);
    std::FILE* stream = output.stream();
    if (stream == nullptr) fail(quoted_name(options.output) + ": " + output.problem());
    write_records(stream, samples, options.layout);
    // Asked to end while writing: the unfinished file goes with `output`.
    end_if_asked();
    if (!output.commit()) fail(quoted_name(options.output) + ": " + output.problem());
  }
  if (options.verbose) {
    std::string output_name = options.output == "-" ? "standard output" : quoted_name(options.output);
    std::fprintf(stderr, "%s: %s: %zu records from %s\n", encode_program, output_name.c_str(), records,
                 picture_name(options.picture).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const ClosedAtStart closed = keep_standard_descriptors_open();
  return run_tool(encode_program, [&] {
    EncodeOptions options = parse_encode_options(argc, utf8_arguments(argc, argv));
    // A closed standard stream is no empty picture and no place for records.
    if (options.picture == "-" && closed.input) fail("standard input: " + system_text(EBADF));
    if (options.output == "-" && closed.output) fail("standard output: " + system_text(EBADF));
    // Ctrl-C, SIGTERM and SIGHUP end the run at the next look; no
    // unfinished output is kept.
    install_signal_handlers(InterruptIs::an_end);
    encode(options);
    return EXIT_SUCCESS;
  });
}
