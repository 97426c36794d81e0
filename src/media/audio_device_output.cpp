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
constexpr int kBytesPerFrame = kOutputChannels * 2;
}  // namespace

// On the output's thread: owns the sink and hands it the mix as it frees room.
class DeviceAudioOutput::Feeder : public QObject {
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
    if (chosenRate != rate) return true;  // the engine starts again at this rate
    name = device.description().toStdString();
    sink_ = new QAudioSink(device, format, this);
    sink_->setBufferSize(std::max(1, bufferMs * rate / 1000) * kBytesPerFrame);
    io_ = sink_->start();
    if (!io_ || sink_->error() != QAudio::NoError) {
      error = "the sound device cannot be opened";
      delete sink_;
      sink_ = nullptr;
      return false;
    }
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { Feed(); });
    timer_->start(kFeedIntervalMs);
    Feed();
    return true;
  }

  void Close() {
    if (timer_) timer_->stop();
    if (sink_) sink_->stop();
    delete sink_;
    sink_ = nullptr;
    io_ = nullptr;
  }

 private:
  void Feed() {
    if (!sink_ || !io_) return;
    // Frames rendered earlier that the sink did not take go first, so the
    // mixer's frame count and the device's stay one.
    if (!unwritten_.empty()) {
      const qint64 w = io_->write(reinterpret_cast<const char *>(unwritten_.data()),
                                  qint64(unwritten_.size() * sizeof(int16_t)));
      if (w > 0) {
        const size_t frames = size_t(w) / kBytesPerFrame;
        written_ += int64_t(frames);
        unwritten_.erase(unwritten_.begin(), unwritten_.begin() + ptrdiff_t(frames * kOutputChannels));
      }
    }
    if (unwritten_.empty()) {
      const int frames = int(sink_->bytesFree() / kBytesPerFrame);
      if (frames > 0) {
        block_.resize(size_t(frames) * kOutputChannels);
        source_->Render(block_.data(), frames);
        const qint64 w = io_->write(reinterpret_cast<const char *>(block_.data()), qint64(frames) * kBytesPerFrame);
        const int took = w > 0 ? int(w / kBytesPerFrame) : 0;
        written_ += took;
        unwritten_.assign(block_.begin() + ptrdiff_t(took) * kOutputChannels, block_.end());
      }
    }
    const int64_t queued = std::max<qint64>(0, sink_->bufferSize() - sink_->bytesFree()) / kBytesPerFrame;
    const int64_t heard = std::max<int64_t>(0, written_ - queued);
    if (heard > owner_.consumed_.load(std::memory_order_relaxed))
      owner_.consumed_.store(heard, std::memory_order_release);
  }

  DeviceAudioOutput &owner_;
  AudioSource *source_;
  QAudioSink *sink_ = nullptr;
  QIODevice *io_ = nullptr;
  QTimer *timer_ = nullptr;
  int64_t written_ = 0;
  std::vector<int16_t> block_, unwritten_;
};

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
  if (engine.Start(std::move(device))) return d->Name();
  engine.Start(std::make_unique<NullAudioOutput>(engine.Timers(), sampleRate));
  return "null";
}

}  // namespace vistrola
