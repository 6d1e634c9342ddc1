// Videos recorded by zuv-capture, read back with FFmpeg's libraries: the
// lossless Matroska file holds exactly the frames of the png captures and the
// samples of the wav capture, at the right times; MP4 and WebM hold the
// streams, sizes and durations they should; bad names fail before the run;
// the video encoder module is found beside the program or in its installed
// folder, and a missing one fails before the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/headless/capture_script.h"
#include "output/output_file.h"
#include "output/video_file.h"
#include "pc/emulated_time.h"
#include "pc/opl2_emulator.h"
#include "pc/vga_timing.h"
#include "run_viewer.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

constexpr pc::EmulatedTime seconds(double s) { return {static_cast<std::int64_t>(s * 1e9 + 0.5)}; }
std::int64_t frameAt(double s) { return pc::beamAt(seconds(s)).frame; }
std::int64_t samplesBy(pc::EmulatedTime t) { return pc::countAtTime(t.ns, pc::kAudioSampleRate, pc::kNsPerSecond); }

// A picture as 0x00RRGGBB words, hashed: frames are compared by hash, so a
// whole recording needs no more memory than its list of hashes.
std::size_t pictureHash(const std::vector<std::uint32_t>& pixels) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof(std::uint32_t)));
}

// The pixels of a png capture, each repeated into a scale x scale block.
std::vector<std::uint32_t> pngPixels(const std::filesystem::path& path, int scale = 1) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << png.message;
    return {};
  }
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr);
  const int width = static_cast<int>(png.width);
  std::vector<std::uint32_t> pixels(rgb.size() / 3 * static_cast<std::size_t>(scale * scale));
  for (std::size_t y = 0; y < png.height * static_cast<std::size_t>(scale); ++y) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(width * scale); ++x) {
      const std::uint8_t* p = &rgb[((y / scale) * width + x / scale) * 3];
      pixels[y * width * scale + x] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
  }
  return pixels;
}

std::vector<std::int16_t> wavSamples(const std::filesystem::path& path) {
  const std::string bytes = readFile(path);
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[44 + 2 * i]) |
                                           (static_cast<std::uint8_t>(bytes[45 + 2 * i]) << 8));
  }
  return samples;
}

struct Stream {
  std::string codec;
  std::string format;  // pixel or sample format
  int width = 0, height = 0, sample_rate = 0, channels = 0;
  AVRational sample_aspect{0, 1};
  AVRational time_base{0, 1};
  std::int64_t duration = 0;      // in time_base
  std::vector<std::int64_t> pts;  // of each decoded frame, in time_base
  std::int64_t samples = 0;       // decoded, for sound
};

struct Decoded {
  std::int64_t duration_us = 0;
  std::vector<Stream> streams;
  std::vector<std::size_t> picture_hashes;  // of BGR0 frames
  std::vector<std::int16_t> pcm;            // of 16-bit sound
};

// Reads every packet of `path` and decodes it.
Decoded decodeFile(const std::filesystem::path& path) {
  Decoded out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return out;
  }
  avformat_find_stream_info(format, nullptr);
  out.duration_us = format->duration;
  std::vector<AVCodecContext*> decoders;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* s = format->streams[i];
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, s->codecpar);
    decoder->pkt_timebase = s->time_base;
    avcodec_open2(decoder, codec, nullptr);
    decoders.push_back(decoder);
    Stream stream;
    stream.codec = codec->name;
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      stream.format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(s->codecpar->format));
    } else {
      stream.format = av_get_sample_fmt_name(static_cast<AVSampleFormat>(s->codecpar->format));
    }
    stream.width = s->codecpar->width;
    stream.height = s->codecpar->height;
    stream.sample_rate = s->codecpar->sample_rate;
    stream.channels = s->codecpar->ch_layout.nb_channels;
    stream.sample_aspect = s->sample_aspect_ratio;  // as the container holds it
    stream.time_base = s->time_base;
    stream.duration = s->duration;
    out.streams.push_back(stream);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&](unsigned index) {
    Stream& stream = out.streams[index];
    while (avcodec_receive_frame(decoders[index], frame) == 0) {
      stream.pts.push_back(frame->best_effort_timestamp);
      if (frame->format == AV_PIX_FMT_BGR0) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(frame->width) * frame->height);
        for (int y = 0; y < frame->height; ++y) {
          const auto* row = reinterpret_cast<const std::uint32_t*>(frame->data[0] + y * frame->linesize[0]);
          for (int x = 0; x < frame->width; ++x)
            pixels[static_cast<std::size_t>(y) * frame->width + x] = row[x] & 0xFFFFFF;
        }
        out.picture_hashes.push_back(pictureHash(pixels));
      }
      if (frame->nb_samples > 0) {
        stream.samples += frame->nb_samples;
        if (frame->format == AV_SAMPLE_FMT_S16) {
          const auto* samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
          out.pcm.insert(out.pcm.end(), samples, samples + frame->nb_samples);
        }
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    const auto index = static_cast<unsigned>(packet->stream_index);
    avcodec_send_packet(decoders[index], packet);
    av_packet_unref(packet);
    drain(index);
  }
  for (unsigned i = 0; i < decoders.size(); ++i) {
    avcodec_send_packet(decoders[i], nullptr);
    drain(i);
    avcodec_free_context(&decoders[i]);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return out;
}

// Matroska counts time in milliseconds: frame j of period p at round(j p).
std::int64_t milliseconds(std::int64_t numerator, std::int64_t denominator) {
  return (numerator * 1000 * 2 + denominator) / (denominator * 2);
}

struct CaptureRun {
  int status;
  std::string errors;
};

// Runs zuv-capture (`program`) with `options` on `script` in `dir`, on a
// numbered article.
CaptureRun runCapture(const TempDir& dir, const std::string& options, const std::string& script,
                      const std::string& program = ZUV_CAPTURE) {
  writeFile(dir / "zuv-05.txt", testing_support::crlfLines(testing_support::numberedLines(960)));
  writeFile(dir / "run.zuv", script);
  const std::string command =
      "cd '" + dir.path().string() + "' && '" + program + "' " + options + " run.zuv >/dev/null 2>errors.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "errors.txt")};
}

constexpr int kStatusTimedOut = 124;
constexpr int kStatusUsage = 125;
constexpr std::int64_t kPeriodNumerator = 4041;  // seconds a VGA frame: 9 x 44,900 / 28,322,000
constexpr std::int64_t kPeriodDenominator = 283220;

// One run to 5.5 s (the music starts at about 3 s) recorded whole and in a
// stretch, with png captures inside both and the wav of the whole run.
class LosslessRecording : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    run_ = new CaptureRun(runCapture(*dir_, "",
                                     "video all.mkv\nwav all.wav\nat 3.2 video part.mkv\nat 4.6 stop\n"
                                     "at 0.5 png p0.5.png\nat 3.5 png p3.5.png\nat 4.3 png p4.3.png\n"
                                     "at 5.2 png p5.2.png\nuntil 5.5\n"));
    all_ = new Decoded(decodeFile(*dir_ / "all.mkv"));
  }
  static void TearDownTestSuite() {
    delete all_;
    delete run_;
    delete dir_;
  }
  static TempDir* dir_;
  static CaptureRun* run_;
  static Decoded* all_;
};
TempDir* LosslessRecording::dir_ = nullptr;
CaptureRun* LosslessRecording::run_ = nullptr;
Decoded* LosslessRecording::all_ = nullptr;

TEST_F(LosslessRecording, HoldsOneFrameForEachMachineFrameAtTheVgaRate) {
  ASSERT_EQ(run_->status, kStatusTimedOut) << run_->errors;
  ASSERT_EQ(all_->streams.size(), 2u);
  const Stream& video = all_->streams[0];
  EXPECT_EQ(video.codec, "ffv1");
  EXPECT_EQ(video.format, "bgr0");
  EXPECT_EQ(video.width, 720);
  EXPECT_EQ(video.height, 400);
  // The run's last frame is the one on screen at 5.5 s.
  const std::int64_t frames = frameAt(5.5) + 1;
  ASSERT_EQ(static_cast<std::int64_t>(video.pts.size()), frames);
  for (std::int64_t j = 0; j < frames; ++j) {
    ASSERT_EQ(video.pts[static_cast<std::size_t>(j)], milliseconds(j * kPeriodNumerator, kPeriodDenominator)) << j;
  }
}

TEST_F(LosslessRecording, FramesEqualThePngCapturesAtTheSameTimes) {
  for (double t : {0.5, 3.5, 4.3, 5.2}) {
    const std::string png = "p" + std::to_string(t).substr(0, 3) + ".png";
    ASSERT_LT(frameAt(t), static_cast<std::int64_t>(all_->picture_hashes.size()));
    EXPECT_EQ(all_->picture_hashes[static_cast<std::size_t>(frameAt(t))], pictureHash(pngPixels(*dir_ / png))) << png;
  }
}

TEST_F(LosslessRecording, SoundEqualsTheWavCaptureToTheSample) {
  const std::vector<std::int16_t> wav = wavSamples(*dir_ / "all.wav");
  const Stream& sound = all_->streams[1];
  EXPECT_EQ(sound.codec, "flac");
  EXPECT_EQ(sound.sample_rate, 44100);
  EXPECT_EQ(sound.channels, 1);
  // The wav ends where the last frame does, and the music is playing.
  EXPECT_EQ(static_cast<std::int64_t>(wav.size()), samplesBy(pc::frameStartTime(frameAt(5.5) + 1)));
  EXPECT_GT(std::count_if(wav.begin(), wav.end(), [](std::int16_t s) { return s != 0; }), 44100);
  EXPECT_TRUE(all_->pcm == wav) << all_->pcm.size() << " samples decoded, " << wav.size() << " in the wav";
}

TEST_F(LosslessRecording, StretchStartsWithTheFrameOnScreenAndEndsBeforeItsStop) {
  const Decoded part = decodeFile(*dir_ / "part.mkv");
  ASSERT_EQ(part.streams.size(), 2u);
  const std::int64_t first = frameAt(3.2);
  const std::int64_t end = frameAt(4.6) + 1;  // the frame on screen at 4.6 s is the last
  ASSERT_EQ(static_cast<std::int64_t>(part.picture_hashes.size()), end - first);
  for (std::int64_t j = 0; j < end - first; ++j) {
    ASSERT_EQ(part.picture_hashes[static_cast<std::size_t>(j)],
              all_->picture_hashes[static_cast<std::size_t>(first + j)])
        << "frame " << j;
    ASSERT_EQ(part.streams[0].pts[static_cast<std::size_t>(j)], milliseconds(j * kPeriodNumerator, kPeriodDenominator));
  }
  const std::vector<std::int16_t> wav = wavSamples(*dir_ / "all.wav");
  const std::vector<std::int16_t> expected(wav.begin() + samplesBy(pc::frameStartTime(first)),
                                           wav.begin() + samplesBy(pc::frameStartTime(end)));
  EXPECT_TRUE(part.pcm == expected) << part.pcm.size() << " samples decoded, " << expected.size() << " expected";
}

TEST_F(LosslessRecording, FixedRateShowsTheMachineFrameOnScreenAtEachInstant) {
  TempDir dir;
  const CaptureRun run = runCapture(dir, "--fps 30", "video fps.mkv\nuntil 5.5\n");
  ASSERT_EQ(run.status, kStatusTimedOut) << run.errors;
  const Decoded fps = decodeFile(dir / "fps.mkv");
  const pc::EmulatedTime end = pc::frameStartTime(frameAt(5.5) + 1);
  std::int64_t expected_frames = 0;
  while (pc::EmulatedTime{expected_frames * pc::kNsPerSecond / 30} < end) ++expected_frames;
  ASSERT_EQ(static_cast<std::int64_t>(fps.picture_hashes.size()), expected_frames);
  for (std::int64_t j = 0; j < expected_frames; ++j) {
    const std::int64_t shown = pc::beamAt(pc::EmulatedTime{j * pc::kNsPerSecond / 30}).frame;
    ASSERT_EQ(fps.picture_hashes[static_cast<std::size_t>(j)], all_->picture_hashes[static_cast<std::size_t>(shown)])
        << "frame " << j;
    ASSERT_EQ(fps.streams[0].pts[static_cast<std::size_t>(j)], milliseconds(j, 30));
  }
  // The sound runs to the end of the run, as the wav does.
  EXPECT_TRUE(fps.pcm == wavSamples(*dir_ / "all.wav"));
}

TEST(VideoRecording, ScaleRepeatsPixelsAndAspectSetsTheSampleAspectRatio) {
  TempDir dir;
  const CaptureRun run = runCapture(dir, "--scale 2 --aspect=4:3", "video big.mkv\nat 0.5 png p.png\nuntil 0.6\n");
  ASSERT_EQ(run.status, kStatusTimedOut) << run.errors;
  const Decoded big = decodeFile(dir / "big.mkv");
  ASSERT_FALSE(big.streams.empty());
  EXPECT_EQ(big.streams[0].width, 1440);
  EXPECT_EQ(big.streams[0].height, 800);
  EXPECT_EQ(av_cmp_q(big.streams[0].sample_aspect, AVRational{20, 27}), 0);  // 1440 x 20/27 : 800 = 4:3
  ASSERT_GT(static_cast<std::int64_t>(big.picture_hashes.size()), frameAt(0.5));
  EXPECT_EQ(big.picture_hashes[static_cast<std::size_t>(frameAt(0.5))], pictureHash(pngPixels(dir / "p.png", 2)));
}

TEST(VideoRecording, Mp4AndWebmHoldTheirStreamsAtTheRightSizeAndDuration) {
  TempDir dir;
  const CaptureRun run = runCapture(dir, "", "video a.mp4\nvideo a.webm\nvideo a.apng\nvideo a.webp\nuntil 4\n");
  ASSERT_EQ(run.status, kStatusTimedOut) << run.errors;
  const std::int64_t frames = frameAt(4) + 1;
  const double seconds_recorded = static_cast<double>(frames * kPeriodNumerator) / kPeriodDenominator;

  struct Expected {
    std::string file, video_codec, audio_codec;
    int sample_rate;
  };
  for (const Expected& e : {Expected{"a.mp4", "h264", "aac", 44100}, Expected{"a.webm", "vp9", "opus", 48000}}) {
    SCOPED_TRACE(e.file);
    const Decoded file = decodeFile(dir / e.file);
    ASSERT_EQ(file.streams.size(), 2u);
    const Stream& video = file.streams[0];
    const Stream& sound = file.streams[1];
    EXPECT_EQ(video.codec, e.video_codec);
    EXPECT_EQ(video.format, "yuv444p");  // full chroma keeps text sharp
    EXPECT_EQ(video.width, 720);
    EXPECT_EQ(video.height, 400);
    EXPECT_EQ(static_cast<std::int64_t>(video.pts.size()), frames);
    EXPECT_NEAR(static_cast<double>(file.duration_us) * 1e-6, seconds_recorded, 0.03);
    EXPECT_EQ(sound.codec.substr(0, 4), e.audio_codec.substr(0, 4));
    EXPECT_EQ(sound.sample_rate, e.sample_rate);
    EXPECT_EQ(sound.channels, 1);
    // Encoders pad the sound to whole frames of their own; within one.
    EXPECT_NEAR(static_cast<double>(sound.samples) / e.sample_rate, seconds_recorded, 0.025);
    // Picture and sound start together, at 0: the first picture and the
    // first sample a player presents (after the sound encoder's own delay).
    ASSERT_FALSE(video.pts.empty());
    ASSERT_FALSE(sound.pts.empty());
    EXPECT_EQ(video.pts.front(), 0);
    EXPECT_EQ(sound.pts.front(), 0);
  }
  // MP4 keeps the VGA's frame period exactly.
  const Stream mp4_video = decodeFile(dir / "a.mp4").streams[0];
  EXPECT_EQ(av_cmp_q(mp4_video.time_base, AVRational{1, static_cast<int>(kPeriodDenominator)}), 0);
  EXPECT_EQ(mp4_video.duration, frames * kPeriodNumerator);
  for (std::size_t j = 0; j < mp4_video.pts.size(); ++j)
    ASSERT_EQ(mp4_video.pts[j], static_cast<std::int64_t>(j) * kPeriodNumerator);

  const Decoded apng = decodeFile(dir / "a.apng");
  ASSERT_EQ(apng.streams.size(), 1u);
  EXPECT_EQ(apng.streams[0].codec, "apng");
  EXPECT_EQ(static_cast<std::int64_t>(apng.streams[0].pts.size()), frames);
  const std::string webp = readFile(dir / "a.webp");
  EXPECT_EQ(webp.substr(0, 4), "RIFF");
  EXPECT_EQ(webp.substr(8, 4), "WEBP");
  EXPECT_NE(webp.find("ANIM"), std::string::npos);
}

// A program that ends on its own: the recording goes on showing its end
// screen, as the window does, for `endscreen`'s time, over silence.
TEST(VideoRecording, HoldsTheEndScreenAfterTheProgramEnds) {
  TempDir dir;
  const CaptureRun run =
      runCapture(dir, "", "video all.mkv\nwav all.wav\nat 12 key Esc\nat end png end.png\nendscreen 2\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const Decoded all = decodeFile(dir / "all.mkv");
  const std::vector<std::int16_t> wav = wavSamples(dir / "all.wav");
  // The sound of the run, then silence to the end of the last frame.
  ASSERT_GT(all.pcm.size(), wav.size());
  EXPECT_TRUE(std::equal(wav.begin(), wav.end(), all.pcm.begin()));
  EXPECT_TRUE(std::all_of(all.pcm.begin() + static_cast<std::ptrdiff_t>(wav.size()), all.pcm.end(),
                          [](std::int16_t sample) { return sample == 0; }));
  const double held_s = static_cast<double>(all.pcm.size() - wav.size()) / 44100;
  EXPECT_NEAR(held_s, 2.0, 0.03);
  // Every frame of the hold is the end screen, its cursor blinking: the
  // end capture's picture, or that picture with the cursor's other phase.
  const std::size_t end_screen = pictureHash(pngPixels(dir / "end.png"));
  const auto held = static_cast<std::size_t>(held_s * 70);
  ASSERT_GT(all.picture_hashes.size(), held);
  std::set<std::size_t> pictures(all.picture_hashes.end() - static_cast<std::ptrdiff_t>(held),
                                 all.picture_hashes.end());
  EXPECT_TRUE(pictures.contains(end_screen));
  EXPECT_LE(pictures.size(), 2u);
}

// A bad name or option is one message and status 125, before anything runs:
// not even the capture at time 0 is written.
TEST(VideoRecording, BadNamesAndOptionsFailBeforeTheRun) {
  struct Case {
    std::string options, script, message;
  };
  const Case cases[] = {
      {"", "video out.avi\n", "out.avi: not a video file name (.mp4, .webm, .mkv, .webp, .apng)"},
      {"", "video missing/out.mkv\n", "missing/out.mkv: "},
      {"", "video here\n", "here: not a video file name"},
      {"--fps 0", "video out.mkv\n", "--fps takes frames a second"},
      {"--scale 2x", "video out.mkv\n", "--scale takes a whole factor"},
      {"--aspect 16:9", "video out.mkv\n", "--aspect takes 4:3 or 1:1"},
      {"--scale=0", "video out.mkv\n", "--scale takes a whole factor"},
      {"--fps", "video out.mkv\n", "--fps takes frames a second"},  // the script's name is no rate
      {"", "at 1 stop\n", "run.zuv:2: stop without a video being recorded"},
      {"--aspect 4:3", "video out.webp\n", "out.webp: a WebP file cannot say it is shown at 4:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " " + c.script);
    TempDir dir;
    const CaptureRun run = runCapture(dir, c.options, "at 0 png first.png\n" + c.script + "until 1\n");
    EXPECT_EQ(run.status, kStatusUsage);
    EXPECT_THAT(run.errors, testing::HasSubstr(c.message));
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "first.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));
  }
}

TEST(VideoRecording, AFailedWriteIsReportedAndTheOtherRecordingGoesOn) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/full", dir / "full.mkv");
  const CaptureRun run = runCapture(dir, "", "video full.mkv\nvideo good.mkv\nuntil 1\n");
  EXPECT_NE(run.status, 0);
  EXPECT_THAT(run.errors, testing::HasSubstr("full.mkv: No space left on device"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "full.mkv"));
  EXPECT_TRUE(std::filesystem::exists(dir / "good.mkv"));  // the other recording goes on
}

// zuv-capture copied into a folder of its own: with the module in the
// installed tree's place it records; without it, or with a module that is
// no library, it fails with one message before anything runs.
TEST(VideoEncoderModule, IsLoadedFromItsInstalledFolderOrTheRunFailsFirst) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::string module_place;  // relative to bin/; empty: none
    bool module_is_library;
    std::string message;  // empty: the recording is made
  };
  const Case cases[] = {
      {"installed", ZUV_BIN_TO_VIDEO_ENCODER, true, ""},
      {"missing", "", true, "cannot record videos: the video encoder zuv-video-encoder.so is neither in "},
      {"not a library", ".", false, "zuv-video-encoder.so: file too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir prefix;
    fs::create_directory(prefix / "bin");
    const fs::path program = prefix / "bin/zuv-capture";
    fs::copy_file(ZUV_CAPTURE, program);
    if (!c.module_place.empty()) {
      const fs::path folder = prefix / "bin" / c.module_place;
      fs::create_directories(folder);
      if (c.module_is_library) {
        fs::copy_file(ZUV_VIDEO_ENCODER, folder / "zuv-video-encoder.so");
      } else {
        writeFile(folder / "zuv-video-encoder.so", "");
      }
    }
    TempDir dir;
    const CaptureRun run =
        runCapture(dir, "", "at 0 png first.png\nwav all.wav\nvideo out.mkv\nuntil 0.5\n", program.string());
    if (c.message.empty()) {
      EXPECT_EQ(run.status, kStatusTimedOut) << run.errors;
      EXPECT_GT(fs::file_size(dir / "out.mkv"), 0u);
      continue;
    }
    EXPECT_EQ(run.status, kStatusUsage);
    EXPECT_THAT(run.errors, testing::StartsWith("zuv-capture: out.mkv: cannot record videos: "));
    EXPECT_THAT(run.errors, testing::HasSubstr(c.message));
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    for (const char* output : {"first.png", "all.wav", "out.mkv"}) EXPECT_FALSE(fs::exists(dir / output)) << output;
  }
}

// In process (the module copied beside this test): what fails inside the
// module is thrown here as this side's own VideoError or OutputError, from
// opening as from the later calls.
TEST(VideoEncoderModule, FailuresInsideItAreThrownAsTheProgramsOwnErrors) {
  using output::OutputError;
  using output::VideoError;
  using output::VideoFile;
  TempDir dir;
  const output::VideoSettings settings{{1, 10}};
  EXPECT_THROW(VideoFile((dir / "missing/out.mkv").string(), settings), OutputError);
  EXPECT_THROW(VideoFile((dir / "out.avi").string(), settings), VideoError);

  // On a full device: an encoded frame's write fails inside FFmpeg's output
  // (VideoError); the last bytes' flush fails in the file itself (OutputError).
  std::filesystem::create_symlink("/dev/full", dir / "full.mkv");
  const auto image = std::make_unique<render::FrameImage>();
  std::uint32_t noise = 1;
  for (std::uint32_t& pixel : image->pixels) pixel = (noise = noise * 1664525 + 1013904223) >> 8;
  try {
    VideoFile full((dir / "full.mkv").string(), settings);
    for (int frame = 0; frame < 1000; ++frame) full.addFrame(*image);  // the muxer holds clusters of seconds
    ADD_FAILURE() << "1000 frames written to a full device";
  } catch (const VideoError& error) {
    EXPECT_THAT(error.what(), testing::EndsWith("full.mkv: No space left on device"));
  }
  EXPECT_THROW(
      {
        VideoFile full((dir / "full.mkv").string(), settings);
        full.finish();
      },
      OutputError);
}

struct ScriptCase {
  std::string script;
  std::vector<frontends::headless::VideoStretch> videos;
};

TEST(VideoScript, StretchesPairEachStartWithTheStopAfterIt) {
  const auto at = [](double s) { return seconds(s); };
  const ScriptCase cases[] = {
      {"video a.mkv\nat 2 video b.mp4\nat 3 stop\nat 3 video c.webm\n",
       {{at(0), std::nullopt, "a.mkv"}, {at(2), at(3), "b.mp4"}, {at(3), std::nullopt, "c.webm"}}},
      {"at 5 stop\nAT 1.5 VIDEO b.mkv\n", {{at(1.5), at(5), "b.mkv"}}},
      {"video a.mkv\nvideo a.webm\n", {{at(0), std::nullopt, "a.mkv"}, {at(0), std::nullopt, "a.webm"}}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script);
    const auto videos = frontends::headless::parseCaptureScript(c.script).videos;
    ASSERT_EQ(videos.size(), c.videos.size());
    for (std::size_t i = 0; i < videos.size(); ++i) {
      EXPECT_EQ(videos[i].start, c.videos[i].start);
      EXPECT_EQ(videos[i].stop, c.videos[i].stop);
      EXPECT_EQ(videos[i].file, c.videos[i].file);
    }
  }
}

TEST(VideoScript, StrayStopsOverlapsAndBadFormsAreErrorsWithTheirLine) {
  struct Case {
    std::string script;
    int line;
    std::string message;
  };
  const Case cases[] = {
      {"at 1 stop\n", 1, "stop without a video being recorded"},
      {"at 2 video a.mkv\nat 2 stop\n", 2, "stop without a video being recorded"},
      {"at 1 video a.mkv\nat 2 video b.mkv\n", 2, "a video is already being recorded to 'a.mkv' then; stop it first"},
      {"video\n", 1, "usage: video FILE"},
      {"at 1 video\n", 1, "usage: at T video FILE"},
      {"at 1 stop now\n", 1, "usage: at T stop"},
      {"at end video a.mkv\n", 1, "only screen, cells, dac and png can be written at end"},
      {"endscreen\n", 1, "usage: endscreen T"},
      {"endscreen 1\nendscreen 2\n", 2, "endscreen given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      frontends::headless::parseCaptureScript(c.script);
      ADD_FAILURE() << "accepted";
    } catch (const frontends::headless::ScriptError& error) {
      EXPECT_EQ(error.line(), c.line);
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
