/*
 * Plays the mixer's 16-bit stereo mix on the default Qt audio device. Start creates a
 * time-critical thread, moves a Feeder onto it and blocks until Feeder::Open has set up a
 * QAudioSink that pulls blocks through readData into AudioSource::Render. A timer on that thread
 * turns the sink's processed time into frames heard and publishes them in consumed_, which
 * FramesConsumed reads from other threads. When the device refuses the asked rate, Start fails
 * with rate_ set to the device's rate, so the engine can build a matching mixer and call Start
 * again.
 */
#include "media/audio_device_output.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "media/audio_engine.h"

namespace vistrola {

namespace {
constexpr int kFeedIntervalMs = 5;
// Bytes of one interleaved Int16 frame: two per channel.
constexpr int kBytesPerFrame = kOutputChannels * 2;
}  // namespace

// On the output's thread: owns the sink, which pulls the mix from it as the
// device frees room.
class DeviceAudioOutput::Feeder : public QIODevice {
 public:
  Feeder(DeviceAudioOutput &owner, AudioSource *source) : owner_(owner), source_(source) {}

  bool Open(int rate, int bufferMs, std::string &name, std::string &error, int &chosenRate) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
      error = "no sound device";
      return false;
    }
    QAudioFormat format;
    format.setChannelCount(kOutputChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    format.setSampleRate(rate);
    if (!device.isFormatSupported(format)) {
      format.setSampleRate(device.preferredFormat().sampleRate());
      if (!device.isFormatSupported(format)) {
        error = "the sound device plays no 16-bit stereo";
        return false;
      }
    }
    chosenRate = format.sampleRate();
    // Nothing is opened here: Start sees the differing rate and fails, so the engine retries at
    // chosenRate.
    if (chosenRate != rate) return true;  // the engine starts again at this rate
    rate_ = rate;
    name = device.description().toStdString();
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    sink_ = new QAudioSink(device, format, this);
    // Buffer size in bytes from milliseconds: at 44100 Hz and 100 ms, 4410 stereo 16-bit frames,
    // 17640 bytes; never less than one frame.
    sink_->setBufferSize(std::max(1, bufferMs * rate / 1000) * kBytesPerFrame);
    sink_->start(this);
    if (sink_->error() != QAudio::NoError) {
      error = "the sound device cannot be opened";
      Close();
      return false;
    }
    // What the device has played, read where the sink lives.
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { Heard(); });
    timer_->start(kFeedIntervalMs);
    return true;
  }

  void Close() {
    if (timer_) timer_->stop();
    if (sink_) sink_->stop();
    delete sink_;
    sink_ = nullptr;
    if (isOpen()) close();
  }

  bool isSequential() const override { return true; }
  // Always claims plenty, so the sink never takes the stream for drained; readData renders
  // whatever is asked.
  qint64 bytesAvailable() const override { return qint64(1) << 30; }

 protected:
  qint64 readData(char *data, qint64 maxlen) override {
    // At most 65536 frames per call; a request smaller than one frame renders nothing.
    const int frames = int(std::min<qint64>(maxlen / kBytesPerFrame, 1 << 16));
    if (frames <= 0) return 0;
    source_->Render(reinterpret_cast<int16_t *>(data), frames);
    rendered_ += frames;
    return qint64(frames) * kBytesPerFrame;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  void Heard() {
    if (!sink_) return;
    // Frames played, taken from the sink's processed time and never more than were rendered;
    // consumed_ only grows, and only this thread writes it.
    const int64_t played = std::min<int64_t>(rendered_, sink_->processedUSecs() * rate_ / 1000000);
    if (played > owner_.consumed_.load(std::memory_order_relaxed))
      owner_.consumed_.store(played, std::memory_order_release);
  }

  DeviceAudioOutput &owner_;
  AudioSource *source_;
  QAudioSink *sink_ = nullptr;
  QTimer *timer_ = nullptr;
  int rate_ = 44100;
  int64_t rendered_ = 0;
};

// The rate is clamped to 8000..192000 Hz and the buffer to 10..2000 ms.
DeviceAudioOutput::DeviceAudioOutput(int sampleRate, int bufferMs)
    : rate_(std::clamp(sampleRate, 8000, 192000)), bufferMs_(std::clamp(bufferMs, 10, 2000)) {}

DeviceAudioOutput::~DeviceAudioOutput() { Stop(); }

bool DeviceAudioOutput::Start(AudioSource *source) {
  Stop();
  if (!source) return false;
  error_.clear();
  consumed_.store(0);
  thread_ = std::make_unique<QThread>();
  thread_->setObjectName("audio output");
  thread_->start(QThread::TimeCriticalPriority);
  feeder_ = new Feeder(*this, source);
  feeder_->moveToThread(thread_.get());
  bool ok = false;
  int chosen = rate_;
  // Blocks until Open has run on the feeder's thread, where the sink and the timer must be
  // created.
  QMetaObject::invokeMethod(
      feeder_, [&] { ok = feeder_->Open(rate_, bufferMs_, name_, error_, chosen); }, Qt::BlockingQueuedConnection);
  if (ok && chosen != rate_) {
    // Reported to the engine, which starts a mixer at this rate and asks again.
    rate_ = chosen;
    ok = false;
    Stop();
    return false;
  }
  if (!ok) Stop();
  return ok;
}

// The feeder is closed and deleted on its own thread, since its sink and timer belong there; only
// then is the thread ended and joined.
void DeviceAudioOutput::Stop() {
  if (!thread_) return;
  if (feeder_) {
    QMetaObject::invokeMethod(
        feeder_, [this] {
          feeder_->Close();
          delete feeder_;
        },
        Qt::BlockingQueuedConnection);
    feeder_ = nullptr;
  }
  thread_->quit();
  thread_->wait();
  thread_.reset();
}

std::string StartDefaultAudio(AudioEngine &engine, int sampleRate) {
  auto device = std::make_unique<DeviceAudioOutput>(sampleRate);
  DeviceAudioOutput *d = device.get();
  // d is read only on success, when the engine keeps the output. On failure the device goes with
  // the failed Start's argument, and the null output runs instead.
  if (engine.Start(std::move(device))) return d->Name();
  engine.Start(std::make_unique<NullAudioOutput>(engine.Timers(), sampleRate));
  return "null";
}

}  // namespace vistrola
