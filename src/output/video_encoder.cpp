// The video encoder module (video_encoder.h): VideoFile's work, done with
// FFmpeg's libraries, behind the module's C calls.
#include "output/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <vector>

#include "output/message_text.h"
#include "output/output_file.h"
#include "pc/front_end.h"

namespace output {

namespace {

// The renderer's 0x00RRGGBB words are, in memory, FFmpeg's BGR0 pixels.
static_assert(std::endian::native == std::endian::little);
constexpr AVPixelFormat kRenderedPixels = AV_PIX_FMT_BGR0;

// The sample aspect ratio that shows 720x400 at 4:3: (4/3) / (720/400).
constexpr AVRational kSampleAspect43{20, 27};

// One encoder and how to open it. openEncoder reads either the video or the audio members, by the
// encoder's own type, so a row leaves the other kind at NONE or 0.
struct CodecPlan {
  const char* encoder;
  AVPixelFormat pixels;    // video; AV_SAMPLE_FMT_NONE-like AV_PIX_FMT_NONE for audio
  AVSampleFormat samples;  // audio
  int sample_rate;         // audio
  std::int64_t bit_rate;   // audio, bits a second (0: the encoder's own choice)
  const char* options;     // the encoder's private options, "key=value:key=value"
};

// One output container with its encoders, chosen by file extension. The rows of kFormats fill the
// members by position, so a member added in the middle shifts the values of every row that reaches
// past it.
struct FormatPlan {
  const char* extension;
  const char* muxer;
  const char* muxer_options;
  // Added where the output cannot be gone back over (a pipe): MP4 then
  // writes fragments, as it cannot write its index at the end.
  const char* pipe_muxer_options;
  CodecPlan video;
  std::optional<CodecPlan> audio;
  // Every frame coded on its own (a GOP of one), so an unchanged picture
  // codes to the same packet as the one before and is written again as it
  // is rather than coded again: most frames of a reading are unchanged.
  bool repeat_packets = false;
  // The container keeps the sound encoder's delay as the track's own (a
  // Matroska CodecDelay): the sound's first packet is then stamped 0, the
  // delay inside it, and picture and sound start together at 0.
  bool delay_in_track = false;
  // The file can say that its pixels are not square (a sample aspect ratio;
  // PNG's pHYs chunk): WebP cannot, so --aspect 4:3 is refused for it.
  bool stores_aspect = true;
};

// The rate of the samples handed to addSamples. A row with another rate, such as Opus at 48'000,
// is reached through the resampler.
constexpr int kRate = static_cast<int>(pc::kAudioSampleRate);

// Quality settings. x264 at CRF 14 and VP9 at CRF 20 keep the glyph edges
// clean at 4:4:4; the speed presets keep a recording of the whole issue to a
// few seconds on one core (the pictures change little from frame to frame).
const FormatPlan kFormats[] = {
    {".mp4",
     "mp4",
     "",
     "movflags=frag_keyframe+empty_moov+default_base_moof",
     {"libx264", AV_PIX_FMT_YUV444P, AV_SAMPLE_FMT_NONE, 0, 0, "preset=veryfast:crf=14"},
     CodecPlan{"aac", AV_PIX_FMT_NONE, AV_SAMPLE_FMT_FLTP, kRate, 128'000, ""}},
    {".webm",
     "webm",
     // With the sound's first packet at 0 no stream needs shifting.
     "avoid_negative_ts=disabled",
     "",
     {"libvpx-vp9", AV_PIX_FMT_YUV444P, AV_SAMPLE_FMT_NONE, 0, 0,
      "deadline=realtime:cpu-used=8:crf=20:b=0:row-mt=1:lag-in-frames=0:tune-content=screen"},
     CodecPlan{"libopus", AV_PIX_FMT_NONE, AV_SAMPLE_FMT_S16, 48'000, 96'000, ""},
     false,
     true},
    {".mkv",
     "matroska",
     "",
     "",
     {"ffv1", kRenderedPixels, AV_SAMPLE_FMT_NONE, 0, 0, "level=3:slicecrc=1"},
     CodecPlan{"flac", AV_PIX_FMT_NONE, AV_SAMPLE_FMT_S16, kRate, 0, ""},
     true},
    {".webp",
     "webp",
     "loop=0",
     "",
     {"libwebp_anim", AV_PIX_FMT_BGRA, AV_SAMPLE_FMT_NONE, 0, 0, "lossless=1:compression_level=4"},
     std::nullopt,
     false,
     false,
     false},
    {".apng", "apng", "plays=0", "", {"apng", AV_PIX_FMT_RGB24, AV_SAMPLE_FMT_NONE, 0, 0, ""}, std::nullopt},
};

// Compares a lower-cased copy, so "A.MP4" finds the .mp4 row, while a path that is nothing but the
// extension finds none. The result points into kFormats and needs no freeing; null means no row
// fits.
const FormatPlan* planFor(const std::string& path) {
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const FormatPlan& plan : kFormats) {
    if (lower.ends_with(plan.extension) && lower.size() > std::strlen(plan.extension)) return &plan;
  }
  return nullptr;
}

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct FormatFree {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
struct IoFree {
  void operator()(AVIOContext* c) const {
    // Freeing the context does not free its buffer. The buffer is taken from the context, not from
    // the pointer first allocated, because libavformat may have replaced it since.
    av_freep(&c->buffer);
    avio_context_free(&c);
  }
};
struct CodecFree {
  // FFmpeg's free functions of this form take the address of the pointer and set it to null; here
  // that is the deleter's own copy.
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct ResampleFree {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct DictionaryFree {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

// FFmpeg 6.1 made the written bytes const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

// 65536 bytes: libavformat gathers small writes in this buffer before it calls writeBytes.
constexpr int kIoBufferBytes = 1 << 16;

// One recording, from the opened file to the commit. The constructor gives its own address to the
// I/O context for the callbacks, so an Encoder must stay where it was built; openVideo keeps it on
// the heap. Destroyed without a successful end(), it leaves `output` uncommitted, and the target
// keeps its old contents.
struct Encoder {
  Encoder(const std::string& path, const FormatPlan& plan, const VideoSettings& settings);

  [[noreturn]] void fail(const std::string& what, int code) const {
    // A failed write carries its own "PATH: reason".
    if (!write_error.empty()) throw VideoError(write_error);
    throw VideoError(escaped(path) + ": " + what + ": " + avError(code));
  }
  // FFmpeg reports errors as negative codes. Zero and above pass, so this also suits calls that
  // return a count, such as swr_convert.
  void check(int code, const std::string& what) const {
    if (code < 0) fail(what, code);
  }

  std::unique_ptr<AVCodecContext, CodecFree> openEncoder(const CodecPlan& codec, const VideoSettings& settings);
  AVStream* addStream(const AVCodecContext& encoder);
  void encode(AVCodecContext& encoder, AVStream& stream, const AVFrame* frame);
  void write(const AVCodecContext& encoder, const AVStream& stream);
  void sendPicture(const render::FrameImage& image);
  void addSamples(std::span<const std::int16_t> samples);
  void sendSound(bool final);
  void end();

  static int writeBytes(void* opaque, WrittenBytes bytes, int size);
  static std::int64_t seekTo(void* opaque, std::int64_t offset, int whence);

  std::string path;
  OutputFile output;
  std::string write_error;  // the I/O callbacks must not throw through FFmpeg's C code
  // The current offset in the output and the end of the furthest write. OutputFile cannot be asked
  // for either, so the callbacks keep them, and seekTo answers from them.
  std::uint64_t position = 0;
  std::uint64_t size = 0;

  std::unique_ptr<AVFormatContext, FormatFree> format;
  std::unique_ptr<AVIOContext, IoFree> io;
  // Reused for each packet of both streams: av_interleaved_write_frame takes over its contents and
  // leaves it blank for the next one.
  std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};

  int width;
  int height;
  int scale;
  bool repeat_packets;
  std::unique_ptr<AVPacket, PacketFree> last_picture_packet{av_packet_alloc()};  // with repeat_packets
  std::unique_ptr<AVCodecContext, CodecFree> video;
  // Owned by `format`, as is audio_stream; neither is freed on its own.
  AVStream* video_stream = nullptr;
  std::unique_ptr<AVFrame, FrameFree> picture{av_frame_alloc()};
  std::unique_ptr<SwsContext, ScaleFree> convert;  // none: the encoder takes the rendered pixels
  std::vector<std::uint32_t> scaled;               // the rendered frame at its output size
  std::vector<std::uint32_t> last_image;           // to skip converting an unchanged frame again
  // The number of pictures sent so far, which is also the timestamp of the next one, as the video
  // time base is one frame period.
  std::int64_t frames = 0;

  std::unique_ptr<AVCodecContext, CodecFree> audio;
  AVStream* audio_stream = nullptr;
  std::unique_ptr<SwrContext, ResampleFree> resample;
  // Resampled sound, already in the encoder's sample format, waiting until it fills an encoder
  // frame.
  std::unique_ptr<AVAudioFifo, FifoFree> fifo;
  std::vector<std::uint8_t> converted;
  std::int64_t samples_sent = 0;
  std::int64_t audio_delay = 0;  // added to the sound's times, in its samples (FormatPlan::delay_in_track)
};

// The order matters. `output` is opened first, so a path that cannot be written fails before any
// codec work; openEncoder reads width, height and format->oformat, so these are set before it; and
// the header is written last, once both streams exist.
Encoder::Encoder(const std::string& file_path, const FormatPlan& plan, const VideoSettings& settings)
    : path(file_path),
      output(file_path),
      width(render::kFrameWidth * settings.scale),
      height(render::kFrameHeight * settings.scale),
      scale(settings.scale),
      repeat_packets(plan.repeat_packets) {
  AVFormatContext* raw_format = nullptr;
  check(avformat_alloc_output_context2(&raw_format, nullptr, plan.muxer, nullptr), "no muxer");
  format.reset(raw_format);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) fail("out of memory", AVERROR(ENOMEM));
  io.reset(avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &Encoder::writeBytes,
                              output.seekable() ? &Encoder::seekTo : nullptr));
  if (!io) {
    // Until the I/O context exists nothing owns the buffer; from then on IoFree releases it.
    av_free(buffer);
    fail("out of memory", AVERROR(ENOMEM));
  }
  io->seekable = output.seekable() ? AVIO_SEEKABLE_NORMAL : 0;
  format->pb = io.get();
  // CUSTOM_IO tells libavformat that the I/O context is ours to close. BITEXACT asks the muxer to
  // leave out data that varies from run to run.
  format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

  video = openEncoder(plan.video, settings);
  video_stream = addStream(*video);
  video_stream->avg_frame_rate = video->framerate;
  if (plan.audio) {
    audio = openEncoder(*plan.audio, settings);
    audio_stream = addStream(*audio);
    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    SwrContext* raw_resample = nullptr;
    // From mono 16-bit samples at kRate to whatever the opened encoder takes: for AAC only the
    // sample format changes, for Opus the rate may too.
    check(swr_alloc_set_opts2(&raw_resample, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &mono,
                              AV_SAMPLE_FMT_S16, kRate, 0, nullptr),
          "resampler");
    resample.reset(raw_resample);
    check(swr_init(resample.get()), "resampler");
    // The encoder stamps its packets earlier by its padding. With a padding of 312 samples, the
    // first frame goes in at 312 and its packet comes out at 0.
    if (plan.delay_in_track) audio_delay = audio->initial_padding;
    // 4096 samples is only the starting size; av_audio_fifo_write enlarges the FIFO when needed.
    fifo.reset(av_audio_fifo_alloc(audio->sample_fmt, 1, 4096));
    if (!fifo) fail("out of memory", AVERROR(ENOMEM));
  }

  picture->format = video->pix_fmt;
  picture->width = width;
  picture->height = height;
  check(av_frame_get_buffer(picture.get(), 0), "picture buffer");
  // FFV1 takes the rendered pixels as they are, so `convert` stays empty for it and sendPicture
  // copies rows instead. Otherwise source and target sizes are equal: this changes the pixel
  // format only, the enlarging being done beforehand.
  if (video->pix_fmt != kRenderedPixels) {
    convert.reset(sws_getContext(width, height, kRenderedPixels, width, height, video->pix_fmt,
                                 SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!convert) fail("no pixel conversion", AVERROR(ENOSYS));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Full-range RGB in (1), limited-range BT.709 out (0), brightness unchanged at 0, contrast and
    // saturation at 1 << 16, which is 1.0 in 16.16 fixed point. This has to agree with the colour
    // tags openEncoder sets for YUV444P, or players would show shifted colours.
    sws_setColorspaceDetails(convert.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  scaled.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

  AVDictionary* options = nullptr;
  av_dict_parse_string(&options, plan.muxer_options, "=", ":", 0);
  if (!output.seekable()) av_dict_parse_string(&options, plan.pipe_muxer_options, "=", ":", 0);
  const int written = avformat_write_header(format.get(), &options);
  // Freed before the result is checked, because check() may throw.
  av_dict_free(&options);
  check(written, "cannot start the file");
}

std::unique_ptr<AVCodecContext, CodecFree> Encoder::openEncoder(const CodecPlan& codec, const VideoSettings& settings) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
  if (encoder == nullptr) {
    throw VideoError(escaped(path) + ": this FFmpeg has no " + codec.encoder + " encoder");
  }
  std::unique_ptr<AVCodecContext, CodecFree> context(avcodec_alloc_context3(encoder));
  if (!context) fail("out of memory", AVERROR(ENOMEM));
  context->thread_count = 1;
  if (repeat_packets) context->gop_size = 1;
  if (encoder->type == AVMEDIA_TYPE_VIDEO) {
    context->width = width;
    context->height = height;
    context->pix_fmt = codec.pixels;
    // One tick is one frame, so timestamps are plain frame numbers. A period of 1/50 s gives a
    // time base of 1/50 and, turned over, a frame rate of 50/1.
    context->time_base = {static_cast<int>(settings.frame_period_s.numerator),
                          static_cast<int>(settings.frame_period_s.denominator)};
    context->framerate = {context->time_base.den, context->time_base.num};
    // With 20:27, 720 pixels across are shown as wide as 533.3 square ones, and 533.3 / 400 is
    // 4:3.
    context->sample_aspect_ratio = settings.aspect_4_3 ? kSampleAspect43 : AVRational{1, 1};
    if (codec.pixels == AV_PIX_FMT_YUV444P) {
      context->colorspace = AVCOL_SPC_BT709;
      context->color_primaries = AVCOL_PRI_BT709;
      context->color_trc = AVCOL_TRC_BT709;
      context->color_range = AVCOL_RANGE_MPEG;
    }
  } else {
    context->sample_fmt = codec.samples;
    context->sample_rate = codec.sample_rate;
    // One tick is one sample, which lets sendSound use sample counts as timestamps.
    context->time_base = {1, codec.sample_rate};
    context->bit_rate = codec.bit_rate;
    av_channel_layout_default(&context->ch_layout, 1);
  }
  // Some containers, MP4 among them, store the codec's headers once for the whole stream instead
  // of in the packets. The encoder has to know this before it is opened.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  context->flags |= AV_CODEC_FLAG_BITEXACT;

  AVDictionary* raw_options = nullptr;
  av_dict_parse_string(&raw_options, codec.options, "=", ":", 0);
  const int opened = avcodec_open2(context.get(), encoder, &raw_options);
  std::unique_ptr<AVDictionary, DictionaryFree> options(raw_options);
  if (opened < 0) {
    throw VideoError(escaped(path) + ": cannot open the " + codec.encoder + " encoder: " + avError(opened));
  }
  // avcodec_open2 takes out the options it recognises, so an entry still here is one the encoder
  // does not know. A misspelt key in kFormats therefore stops the recording instead of being
  // ignored.
  if (const AVDictionaryEntry* unused = av_dict_get(options.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
    throw VideoError(escaped(path) + ": the " + codec.encoder + " encoder has no option " + unused->key);
  }
  return context;
}

// Needs an opened encoder, since the parameters copied include the headers made on opening. The
// time base is only a wish: avformat_write_header may put another in its place, which is why
// write() rescales.
AVStream* Encoder::addStream(const AVCodecContext& encoder) {
  AVStream* stream = avformat_new_stream(format.get(), nullptr);
  if (stream == nullptr) fail("out of memory", AVERROR(ENOMEM));
  check(avcodec_parameters_from_context(stream->codecpar, &encoder), "stream parameters");
  stream->time_base = encoder.time_base;
  stream->sample_aspect_ratio = encoder.sample_aspect_ratio;
  return stream;
}

// Sends one frame and writes every packet that is ready. EAGAIN means the encoder wants more input
// first, so a frame may yield no packet yet. A null frame starts the flush, which ends with
// AVERROR_EOF; after that the encoder takes no more frames.
void Encoder::encode(AVCodecContext& encoder, AVStream& stream, const AVFrame* frame) {
  check(avcodec_send_frame(&encoder, frame), "encoding");
  for (;;) {
    const int received = avcodec_receive_packet(&encoder, packet.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    check(received, "encoding");
    // The reference is taken before write(), which rescales the timestamps and gives the packet
    // away. The kept packet's pts is thus still a frame number, as sendPicture expects.
    if (repeat_packets && &encoder == video.get()) {
      av_packet_unref(last_picture_packet.get());
      check(av_packet_ref(last_picture_packet.get(), packet.get()), "encoding");
    }
    write(encoder, stream);
  }
}

void Encoder::write(const AVCodecContext& encoder, const AVStream& stream) {
  // In a stream counting milliseconds, frame 3 at a time base of 1/50 becomes 60.
  av_packet_rescale_ts(packet.get(), encoder.time_base, stream.time_base);
  packet->stream_index = stream.index;
  check(av_interleaved_write_frame(format.get(), packet.get()), "writing");
}

// Takes one of three ways: an unchanged picture whose packet can be repeated is not coded at all;
// an unchanged one otherwise is coded again from the pixels already in `picture`; a changed one is
// enlarged and converted first.
void Encoder::sendPicture(const render::FrameImage& image) {
  const bool unchanged = !last_image.empty() && std::equal(last_image.begin(), last_image.end(), image.pixels.begin());
  // The pts test makes sure the kept packet belongs to the frame just before this one; a packet
  // from an earlier frame would show the wrong picture.
  if (unchanged && repeat_packets && last_picture_packet->size > 0 && last_picture_packet->pts == frames - 1) {
    check(av_packet_ref(packet.get(), last_picture_packet.get()), "encoding");
    packet->pts = packet->dts = frames;
    // The kept packet moves on as well, so that a run of equal pictures can go on repeating it.
    // With frames at 8, a kept pts of 7 passes the test, both packets get 8, and frames becomes 9.
    // Decoding and presentation times are equal because no frame depends on another.
    last_picture_packet->pts = last_picture_packet->dts = frames++;
    write(*video, *video_stream);
    return;
  }
  if (!unchanged) {
    last_image.assign(image.pixels.begin(), image.pixels.end());
    // Each pixel becomes a scale x scale block: no filtering, text stays crisp.
    for (int y = 0; y < render::kFrameHeight; ++y) {
      const std::uint32_t* source = image.pixels.data() + y * render::kFrameWidth;
      // At scale 2 the output is 1440 wide, so source row 3 starts at word 3 * 2 * 1440 = 8640,
      // the start of output row 6. The first output row is built here and then copied for the rest
      // of the block.
      std::uint32_t* row = scaled.data() + static_cast<std::ptrdiff_t>(y) * scale * width;
      for (int x = 0; x < render::kFrameWidth; ++x) std::fill_n(row + x * scale, scale, source[x]);
      for (int copy = 1; copy < scale; ++copy) std::copy_n(row, width, row + copy * width);
    }
    // The encoder may still hold a reference to the pixels of an earlier frame. This gives
    // `picture` a buffer of its own in that case, so the new pixels do not overwrite a frame still
    // to be coded.
    check(av_frame_make_writable(picture.get()), "picture buffer");
    const auto* rows = reinterpret_cast<const std::uint8_t*>(scaled.data());
    const int row_bytes = width * 4;
    if (convert) {
      const std::uint8_t* source_planes[1] = {rows};
      const int source_strides[1] = {row_bytes};
      sws_scale(convert.get(), source_planes, source_strides, 0, height, picture->data, picture->linesize);
    } else {
      // Row by row, as FFmpeg may pad its rows, making linesize larger than row_bytes.
      for (int y = 0; y < height; ++y) {
        std::memcpy(picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0],
                    rows + static_cast<std::ptrdiff_t>(y) * row_bytes, static_cast<std::size_t>(row_bytes));
      }
    }
  }
  picture->pts = frames++;
  encode(*video, *video_stream, picture.get());
}

// Does nothing for a format without sound. Otherwise it resamples the block, queues the result and
// encodes as many whole frames as are then waiting.
void Encoder::addSamples(std::span<const std::int16_t> samples) {
  if (!audio || samples.empty()) return;
  const int count = static_cast<int>(samples.size());
  // An upper limit that counts what the resampler still holds from earlier calls. swr_convert may
  // return fewer samples, and only those are queued.
  const int room = swr_get_out_samples(resample.get(), count);
  converted.resize(static_cast<std::size_t>(room) *
                   static_cast<std::size_t>(av_get_bytes_per_sample(audio->sample_fmt)));
  // One plane is enough for planar and interleaved formats alike, because the sound is mono.
  std::uint8_t* out[1] = {converted.data()};
  const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples.data())};
  const int got = swr_convert(resample.get(), out, room, in, count);
  check(got, "resampling");
  check(av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(out), got), "sound buffer");
  sendSound(false);
}

// Encodes the whole encoder frames waiting in the FIFO; with `final`, the
// rest too, as a short last frame (or padded with silence where the encoder
// takes only whole frames).
void Encoder::sendSound(bool final) {
  const bool any_size = (audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  // An encoder that accepts any frame length reports 0, and then 4096 samples are sent at a time.
  const int frame_size = audio->frame_size > 0 ? audio->frame_size : 4096;
  const bool short_last = any_size || (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  for (;;) {
    const int waiting = av_audio_fifo_size(fifo.get());
    // With frames of 1024 and 2500 samples waiting, two frames are sent and 452 samples stay for
    // the next call; with `final` they go out as well.
    if (waiting == 0 || (waiting < frame_size && !final)) return;
    int count = std::min(waiting, frame_size);
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!frame) fail("out of memory", AVERROR(ENOMEM));
    frame->nb_samples = count < frame_size && !short_last ? frame_size : count;
    frame->format = audio->sample_fmt;
    frame->sample_rate = audio->sample_rate;
    check(av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout), "sound frame");
    check(av_frame_get_buffer(frame.get(), 0), "sound frame");
    // Filled with silence before the read, so that a padded last frame has no uninitialised
    // samples after the real ones.
    av_samples_set_silence(frame->data, 0, frame->nb_samples, 1, audio->sample_fmt);
    count = av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), count);
    check(count, "sound buffer");
    frame->pts = samples_sent + audio_delay;
    // Counts padding too, so it stays in step with what the encoder received: frames of 1024 start
    // at 0, 1024, 2048.
    samples_sent += frame->nb_samples;
    encode(*audio, *audio_stream, frame.get());
  }
}

// Ends the recording in a fixed order: the delayed pictures, the resampler's remainder, the last
// sound frame, the sound encoder's own delay, then the trailer. The commit comes last, so a
// failure in any earlier step leaves the target as it was. No picture or sound can be added
// afterwards.
void Encoder::end() {
  encode(*video, *video_stream, nullptr);
  if (audio) {
    const int flushed = swr_get_out_samples(resample.get(), 0);
    if (flushed > 0) {
      converted.resize(static_cast<std::size_t>(flushed) *
                       static_cast<std::size_t>(av_get_bytes_per_sample(audio->sample_fmt)));
      std::uint8_t* out[1] = {converted.data()};
      // Null input asks the resampler for the samples it was holding back.
      const int got = swr_convert(resample.get(), out, flushed, nullptr, 0);
      check(got, "resampling");
      check(av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(out), got), "sound buffer");
    }
    sendSound(true);
    encode(*audio, *audio_stream, nullptr);
  }
  check(av_write_trailer(format.get()), "cannot end the file");
  avio_flush(io.get());
  // avio_flush returns nothing, so a failure while emptying the buffer shows only in write_error.
  // Without this test an incomplete file would be committed.
  if (!write_error.empty()) throw VideoError(write_error);
  output.commit();
}

// Called by libavformat with each filled buffer. The first failure's message is kept and later
// ones do not replace it; FFmpeg sees only EIO, and fail() brings the message back.
int Encoder::writeBytes(void* opaque, WrittenBytes bytes, int size) {
  auto& self = *static_cast<Encoder*>(opaque);
  try {
    self.output.write(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(size)));
  } catch (const std::exception& error) {
    if (self.write_error.empty()) self.write_error = error.what();
    return AVERROR(EIO);
  }
  self.position += static_cast<std::uint64_t>(size);
  self.size = std::max(self.size, self.position);
  return size;
}

std::int64_t Encoder::seekTo(void* opaque, std::int64_t offset, int whence) {
  auto& self = *static_cast<Encoder*>(opaque);
  // A question about the size, not a move: the position stays as it is.
  if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(self.size);
  std::int64_t target = offset;
  // The force flag is masked out, as it is not part of the origin. At position 100, SEEK_CUR with
  // -20 gives 80; a result below 0 is refused.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: target += static_cast<std::int64_t>(self.position); break;
    case SEEK_END: target += static_cast<std::int64_t>(self.size); break;
    default: return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  try {
    self.output.seek(static_cast<std::uint64_t>(target));
  } catch (const std::exception& error) {
    if (self.write_error.empty()) self.write_error = error.what();
    return AVERROR(EIO);
  }
  // Updated only once the seek has succeeded. `size` is left alone, so going back to rewrite a
  // header does not shorten the recorded length.
  self.position = static_cast<std::uint64_t>(target);
  return target;
}

// Runs `work`, reporting what it throws to `failure`: no exception leaves
// the module.
template <typename Work>
bool reported(const VideoFailureSink& failure, Work work) noexcept {
  // OutputError is caught first because it is a std::exception too and would otherwise be reported
  // as a video failure. The text passed to the sink belongs to the exception and is gone once the
  // handler ends, so a sink that keeps it must copy it.
  try {
    work();
    return true;
  } catch (const OutputError& error) {
    failure.report(failure.context, VideoFailure::output, error.what());
  } catch (const std::exception& error) {
    failure.report(failure.context, VideoFailure::video, error.what());
  }
  return false;
}

// On failure the sink gets the message and the result is null, since `encoder` was never set.
// Otherwise the caller owns the result and gives it back to closeVideo.
void* openVideo(const char* path, const VideoSettings* settings, const VideoFailureSink* failure) {
  std::unique_ptr<Encoder> encoder;
  reported(*failure, [&] {
    // Failures come back as one message of ours; the libraries' own chatter
    // (encoder statistics, warnings) would only bury it.
    av_log_set_level(AV_LOG_QUIET);
    const FormatPlan* plan = planFor(path);
    if (plan == nullptr) {
      throw VideoError(escaped(path) + ": not a video file name (.mp4, .webm, .mkv, .webp, .apng)");
    }
    if (settings->aspect_4_3 && !plan->stores_aspect) {
      throw VideoError(escaped(path) +
                       ": a WebP file cannot say it is shown at 4:3 (--aspect 4:3); record .apng, .mkv, .mp4 or .webm");
    }
    encoder = std::make_unique<Encoder>(path, *plan, *settings);
  });
  return encoder.release();
}

// The pointer must be one openVideo returned, not null and not yet closed; nothing here checks it.
Encoder& encoderAt(void* encoder) { return *static_cast<Encoder*>(encoder); }

bool addFrame(void* encoder, const render::FrameImage* image, const VideoFailureSink* failure) {
  return reported(*failure, [&] { encoderAt(encoder).sendPicture(*image); });
}

bool addSamples(void* encoder, const std::int16_t* samples, std::size_t count, const VideoFailureSink* failure) {
  return reported(*failure, [&] { encoderAt(encoder).addSamples({samples, count}); });
}

// Completes and commits the file but does not free the encoder: closeVideo is still needed, after
// success and failure alike.
bool finishVideo(void* encoder, const VideoFailureSink* failure) {
  return reported(*failure, [&] { encoderAt(encoder).end(); });
}

// The encoder openVideo released.
void closeVideo(void* encoder) { delete static_cast<Encoder*>(encoder); }

// Filled by position, so the order has to match the members of VideoEncoderCalls. The last entry
// is this module's own removeTemporaryFiles, which knows the temporaries made here.
constexpr VideoEncoderCalls kCalls{kVideoEncoderVersion, &openVideo,           &addFrame, &addSamples, &finishVideo,
                                   &closeVideo,          &removeTemporaryFiles};

}  // namespace

}  // namespace output

// The module's one exported name, kVideoEncoderEntry.
extern "C" __attribute__((visibility("default"))) const output::VideoEncoderCalls* zuv_video_encoder_calls() {
  // The table is a constant of the module, so the pointer is good for as long as the module stays
  // loaded and is not to be freed.
  return &output::kCalls;
}
