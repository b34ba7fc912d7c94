// The preloaded library (LD_PRELOAD) that answers the V4L2 capture API on /dev/videoN as
// uvcvideo does, for the webcams EMULATED_WEBCAMS describes (see Webcams.h), so that the real
// V4L2 device provider and v4l2src run on them unchanged.
//
// An opened device is one end of a Unix socket pair, a real descriptor: poll, select, dup and
// close work natively, and the device is found again from any duplicate by the socket's inode.
// A finished frame is one byte sent from the other end (the descriptor polls readable);
// DQBUF takes it back. An unplug closes the other end while it holds unread data, which the
// kernel reports as POLLERR and POLLHUP, as a gone video device polls. Buffers live in one
// memfd mapped by the reader, filled once with the mode's frame: sending a frame copies nothing.
//
// Hooks chain with dlsym(RTLD_NEXT), so they work before or after AddressSanitizer's (which
// intercepts ioctl, open and mmap too); with the library first in LD_PRELOAD a sanitized
// program needs ASAN_OPTIONS=verify_asan_link_order=0.
#include "Frames.h"
#include "Webcams.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using webcams::FormatTable;
using webcams::FrameSize;
using webcams::Interval;
using webcams::PixelFormat;
using webcams::Webcam;

// Looks up the definition that follows this library's own in the search order, so a hook can call
// the function it replaces. F must be the exact pointer type, as dlsym checks nothing.
template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Declares a function-local constant named real, so it fits once in a scope. The lookup runs on
// the first call only, and C++ makes that initialisation thread-safe.
#define REAL(name, type) static const auto real = next<type>(name)

// The library closes its own descriptors with this and not through its close hook. The hook looks
// in the registry, whose lock is already held when unplugCamera reaches Device::markGone, so going
// through it would deadlock.
int realClose(int fd)
{
    REAL("close", int (*)(int));
    return real(fd);
}

void *realMmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    REAL("mmap", void *(*)(void *, size_t, int, int, int, off_t));
    return real(addr, length, prot, flags, fd, offset);
}

// The camera index of a path /dev/videoN that names an emulated webcam, or -1.
int webcamIndex(const char *path)
{
    // The 10 is the length of "/dev/video". Null and other paths give -1, which sends the caller
    // on to the real function.
    if (!path || std::strncmp(path, "/dev/video", 10) != 0)
        return -1;
    const char *digits = path + 10;
    // Only one to three decimal digits pass, so atoi cannot overflow: "/dev/video12" gives 12,
    // while "/dev/video" and "/dev/video1x" give -1.
    if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits) || std::strlen(digits) > 3)
        return -1;
    const int index = std::atoi(digits);
    // A number past the last described webcam is not emulated, and its path reaches the real
    // system.
    return index < static_cast<int>(webcams::fromEnvironment().size()) ? index : -1;
}

std::uint32_t fourcc(PixelFormat format) { return format == PixelFormat::Yuyv ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG; }

// Memory-mapped buffers only (no user pointers or DMA buffers to emulate), kept where mapped
// when freed, as videobuf2's are.
constexpr __u32 bufferCapabilities = V4L2_BUF_CAP_SUPPORTS_MMAP | V4L2_BUF_CAP_SUPPORTS_ORPHANED_BUFS;

// Rounds up to whole pages, since each buffer's offset in the memfd is also an mmap offset and
// must be a page multiple. With 4096-byte pages 4097 becomes 8192, and 614400 stays as it is.
std::size_t pageAligned(std::size_t size)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

// Fills the whole field, so no old bytes are left behind the text, and cuts the text at size - 1
// to keep a terminating zero.
void copyText(__u8 *to, std::size_t size, const std::string &text)
{
    std::memset(to, 0, size);
    std::memcpy(to, text.data(), std::min(size - 1, text.size()));
}

// "usb-CONTROLLER-PORT", as uvcvideo names the USB place, from the sysfs folder the runner made.
std::string busInfo(int index)
{
    std::error_code error;
    // The class entry is resolved to the real device folder, because the USB place can be read
    // only from that path.
    const std::string folder =
        std::filesystem::canonical("/sys/class/video4linux/video" + std::to_string(index), error).string();
    // For /sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/video4linux/video0 the controller
    // is the folder before /usb1, and the port is what lies between the first dash after it and
    // the next slash: usb-0000:00:14.0-2.
    const std::size_t usb = folder.find("/usb");
    const std::size_t controller = folder.rfind('/', usb == std::string::npos ? 0 : usb - 1);
    const std::size_t port = folder.find('-', usb);
    // Without such a folder the place is made up from the index, so that cameras still differ:
    // index 0 gives usb-0000:00:14.0-1.
    if (error || usb == std::string::npos || controller == std::string::npos || port == std::string::npos)
        return "usb-0000:00:14.0-" + std::to_string(index + 1);
    return "usb-" + folder.substr(controller + 1, usb - controller - 1) + "-"
           + folder.substr(port + 1, folder.find('/', port) - port - 1);
}

class Device;
void unplugCamera(int index);

// What one open of a webcam holds: the format chosen, the buffers, and the streaming clock.
class Device {
public:
    // Takes over the peer descriptor, which the destructor or markGone closes. The camera is kept
    // by reference and must outlive the device.
    Device(int index, const Webcam &camera, int peer) : index_(index), camera_(camera), peer_(peer) {}
    ~Device()
    {
        // The clock thread sends on peer_, so it has to end before the descriptors close. A
        // std::thread that is still joinable when destroyed would also terminate the process.
        stopClock();
        if (peer_ >= 0)
            realClose(peer_);
        if (memory_ >= 0)
            realClose(memory_);
    }
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    int index() const { return index_; }
    // Returns 0 or an errno value; the ioctl hook turns the latter into -1 with errno set.
    int control(int fd, unsigned long request, void *arg);
    // Unlike control, sets errno itself and returns MAP_FAILED, so the mmap hook can pass the
    // result straight on.
    void *map(void *addr, size_t length, int prot, int flags, off_t offset);
    // The camera went: the reader's end sees POLLERR and POLLHUP, every call ENODEV.
    void markGone();

private:
    // QBUF moves a buffer from Dequeued to Queued, produceFrame from Queued to Done, and DQBUF
    // back to Dequeued. STREAMOFF returns every buffer to Dequeued from whichever state it is in.
    enum class State { Dequeued, Queued, Done };
    struct Buffer {
        // Where the buffer starts in the memfd, and also the offset the program passes to mmap to
        // reach it.
        std::size_t offset = 0;
        State state = State::Dequeued;
        std::uint32_t bytesUsed = 0;
        std::uint32_t sequence = 0;
        timeval timestamp{};
    };

    const FormatTable &format() const { return camera_.formats[format_]; }
    const FrameSize &size() const { return format().sizes[size_]; }
    // Two bytes a pixel whatever the format: 640x480 gives 614400. For YUYV that is the exact
    // frame, for MJPEG the room offered to a compressed one.
    std::uint32_t imageSize(PixelFormat, const FrameSize &size) const { return size.width * size.height * 2; }
    void describe(v4l2_pix_format &pix, std::size_t format, std::size_t size) const;
    int tryFormat(v4l2_format &format, std::size_t &formatIndex, std::size_t &sizeIndex) const;
    int requestBuffers(v4l2_requestbuffers &request);
    int createBuffers(v4l2_create_buffers &request);
    int addBuffers(unsigned count);
    void describe(v4l2_buffer &buffer, std::size_t index) const;
    // Takes the caller's lock so that a blocking wait can release it; otherwise the clock could
    // never finish the frame waited for.
    int dequeue(int fd, v4l2_buffer &buffer, std::unique_lock<std::mutex> &lock);
    int streamOn();
    void streamOff(int fd, std::unique_lock<std::mutex> &lock);
    void stopClock();
    void runClock();
    void produceFrame();
    // A busy camera still opens and describes itself, but S_FMT, S_PARM, REQBUFS, CREATE_BUFS and
    // STREAMON fail with EBUSY.
    bool busy() const { return camera_.faults.busy; }

    const int index_;
    const Webcam &camera_;
    // The end frames are announced on; -1 once the camera is gone.
    int peer_;
    // Guards the changing state below. Where the registry's mutex is needed too, that one is taken
    // first, as unplugCamera does.
    std::mutex mutex_;
    // Shared by the clock, which waits to be stopped, and by blocked DQBUF calls, which wait for a
    // frame. Every notification therefore has to be notify_all, as notify_one could wake the wrong
    // one.
    std::condition_variable changed_;
    bool gone_ = false;
    // Positions in the camera's tables: a format, a size within it, and an interval within that
    // size, so the later ones mean nothing without the earlier.
    std::size_t format_ = 0, size_ = 0, interval_ = 0;
    int memory_ = -1; // the memfd of the buffers
    // bufferLength_ is the page-aligned room of each buffer, frameBytes_ the length of the frame
    // copied into it.
    std::size_t bufferLength_ = 0, frameBytes_ = 0;
    std::vector<Buffer> buffers_;
    // Buffer indexes in the order queued and the order finished. An index is in at most one of
    // them, and the buffer's state says which.
    std::deque<std::size_t> queued_, done_;
    // streaming_ is what the ioctls go by; stopping_ tells the clock thread to end.
    bool streaming_ = false;
    bool stopping_ = false;
    std::thread clock_;
    // sequence_ counts periods, including those whose frame was lost. produced_ counts the frames
    // delivered since STREAMON, and the camera's faults are measured against it.
    std::uint32_t sequence_ = 0;
    unsigned produced_ = 0;
};

void Device::describe(v4l2_pix_format &pix, std::size_t formatIndex, std::size_t sizeIndex) const
{
    const FormatTable &table = camera_.formats[formatIndex];
    const FrameSize &frame = table.sizes[sizeIndex];
    pix.width = frame.width;
    pix.height = frame.height;
    pix.pixelformat = fourcc(table.format);
    pix.field = V4L2_FIELD_NONE;
    // A compressed format has no fixed line length and reports 0; YUYV at width 640 reports 1280.
    pix.bytesperline = table.format == PixelFormat::Yuyv ? frame.width * 2 : 0;
    pix.sizeimage = imageSize(table.format, frame);
    pix.colorspace = V4L2_COLORSPACE_SRGB;
    // The magic value tells the program that the extended fields after priv are filled in.
    pix.priv = V4L2_PIX_FMT_PRIV_MAGIC;
    pix.flags = 0;
    pix.ycbcr_enc = V4L2_YCBCR_ENC_601;
    pix.quantization = V4L2_QUANTIZATION_DEFAULT;
    pix.xfer_func = V4L2_XFER_FUNC_SRGB;
}

// As uvcvideo: an unknown pixel format means the first one, and the size is the one whose
// area differs least from the request's.
int Device::tryFormat(v4l2_format &request, std::size_t &formatIndex, std::size_t &sizeIndex) const
{
    if (request.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return EINVAL;
    // Stands unless a format of the camera matches, so an unknown request is adjusted and not
    // refused.
    formatIndex = 0;
    for (std::size_t i = 0; i < camera_.formats.size(); ++i)
        if (fourcc(camera_.formats[i].format) == request.fmt.pix.pixelformat)
            formatIndex = i;
    const std::vector<FrameSize> &sizes = camera_.formats[formatIndex].sizes;
    const std::uint64_t rw = request.fmt.pix.width, rh = request.fmt.pix.height;
    std::uint64_t best = UINT64_MAX;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::uint64_t w = sizes[i].width, h = sizes[i].height;
        // The area the two sizes do not share when laid on one another. For a request of 800x600,
        // 640x480 differs by 307200 + 480000 - 2 * 307200 = 172800 and 1280x720 by 441600, so
        // 640x480 wins. A request of 0x0 shares nothing and gets the smallest size.
        const std::uint64_t overlap = std::min(w, rw) * std::min(h, rh);
        const std::uint64_t difference = w * h + rw * rh - 2 * overlap;
        // Strictly less, so the first of equally near sizes is kept.
        if (difference < best) {
            best = difference;
            sizeIndex = i;
        }
    }
    describe(request.fmt.pix, formatIndex, sizeIndex);
    return 0;
}

int Device::requestBuffers(v4l2_requestbuffers &request)
{
    if (request.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request.memory != V4L2_MEMORY_MMAP)
        return EINVAL;
    if (busy() || streaming_)
        return EBUSY;
    // Freed buffers stay valid where they are still mapped, as videobuf2's orphaned ones.
    if (memory_ >= 0)
        realClose(memory_);
    // Besides marking the memory as released, this is what lets S_FMT succeed again: a program
    // changes the mode after a REQBUFS with count 0.
    memory_ = -1;
    buffers_.clear();
    queued_.clear();
    done_.clear();
    // Filled in before the count is looked at, so a request for 0 buffers also serves to ask what
    // is supported.
    request.capabilities = bufferCapabilities;
    std::memset(request.reserved, 0, sizeof request.reserved);
    if (request.count == 0)
        return 0;
    // The count granted is written back for the program to read: 100 becomes VIDEO_MAX_FRAME.
    request.count = std::clamp(request.count, 1u, static_cast<unsigned>(VIDEO_MAX_FRAME));
    return addBuffers(request.count);
}

// As uvcvideo: more buffers of the mode set, beside the ones there, while streaming too; a
// count of 0 only tells where the next would go.
int Device::createBuffers(v4l2_create_buffers &request)
{
    if (request.memory != V4L2_MEMORY_MMAP || request.format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return EINVAL;
    if (busy())
        return EBUSY;
    request.capabilities = bufferCapabilities;
    // The index of the first buffer to be added; the new ones follow on from those already there.
    request.index = static_cast<__u32>(buffers_.size());
    if (request.count == 0)
        return 0;
    // A caller may ask for more room than the mode needs, but not for less, since a frame would
    // not fit.
    if (request.format.fmt.pix.sizeimage < imageSize(format().format, size()))
        return EINVAL;
    if (buffers_.size() >= VIDEO_MAX_FRAME)
        return ENOBUFS;
    // Trimmed to what is left below the limit: with 30 buffers there and a limit of 32, a request
    // for 4 gets 2.
    request.count = std::min<unsigned>(request.count, VIDEO_MAX_FRAME - static_cast<unsigned>(buffers_.size()));
    return addBuffers(request.count);
}

// Grows the memfd by count buffers and copies the frame into each. Called with mutex_ held; the
// buffers already there keep their place and content.
int Device::addBuffers(unsigned count)
{
    // The picture a camera's DMA would write, written once: every frame after is the same.
    const auto frame = webcams::frameFor(camera_, format().format, size().width, size().height);
    // The first buffers fix the lengths and create the memfd. Later ones can rely on both, because
    // S_FMT refuses to change the mode while memory_ is set.
    if (buffers_.empty()) {
        frameBytes_ = frame->size();
        bufferLength_ = pageAligned(imageSize(format().format, size()));
        memory_ = memfd_create("emulated-webcam-buffers", MFD_CLOEXEC);
        if (memory_ < 0)
            return ENOMEM;
    }
    const std::size_t first = buffers_.size();
    const std::size_t added = bufferLength_ * count;
    const std::size_t start = bufferLength_ * first;
    // Extends the file past the buffers in use. With two buffers of 614400 bytes and two more
    // wanted, start is 1228800 and the file grows to 2457600.
    if (ftruncate(memory_, static_cast<off_t>(start + added)) != 0)
        return ENOMEM;
    // MAP_SHARED makes the copies below land in the memfd itself, where the program's own mappings
    // see them; a private mapping would keep them to itself.
    void *all = realMmap(nullptr, added, PROT_READ | PROT_WRITE, MAP_SHARED, memory_, static_cast<off_t>(start));
    if (all == MAP_FAILED)
        return ENOMEM;
    for (unsigned i = 0; i < count; ++i) {
        std::memcpy(static_cast<char *>(all) + i * bufferLength_, frame->data(), frameBytes_);
        buffers_.push_back(Buffer{start + i * bufferLength_, State::Dequeued, 0, 0, {}});
    }
    // Only this working view goes; the content stays in the memfd.
    munmap(all, added);
    return 0;
}

void Device::describe(v4l2_buffer &buffer, std::size_t index) const
{
    const Buffer &b = buffers_[index];
    buffer.index = static_cast<__u32>(index);
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.length = static_cast<__u32>(bufferLength_);
    // The program hands this value back to mmap, where Device::map looks for the buffer that
    // starts there.
    buffer.m.offset = static_cast<__u32>(b.offset);
    buffer.field = V4L2_FIELD_NONE;
    buffer.flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
    if (b.state == State::Queued)
        buffer.flags |= V4L2_BUF_FLAG_QUEUED;
    if (b.state == State::Done)
        buffer.flags |= V4L2_BUF_FLAG_DONE;
    // A queued buffer has no frame yet and reports 0, not the length of the frame it held before.
    buffer.bytesused = b.state == State::Dequeued || b.state == State::Done ? b.bytesUsed : 0;
    buffer.sequence = b.sequence;
    buffer.timestamp = b.timestamp;
    std::memset(&buffer.timecode, 0, sizeof buffer.timecode);
}

int Device::dequeue(int fd, v4l2_buffer &buffer, std::unique_lock<std::mutex> &lock)
{
    if (buffer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer.memory != V4L2_MEMORY_MMAP)
        return EINVAL;
    // Frames already finished are handed out first; only without one do the streaming state and
    // blocking matter.
    if (done_.empty()) {
        if (!streaming_)
            return EINVAL;
        // Read from the descriptor at each call, so a program that changes O_NONBLOCK after
        // opening gets the behaviour it set.
        if (fcntl(fd, F_GETFL) & O_NONBLOCK)
            return EAGAIN;
        // Releases mutex_ while waiting, so the clock can produce and other threads can queue
        // buffers or stop the stream.
        changed_.wait(lock, [&] { return !done_.empty() || !streaming_ || gone_; });
        if (gone_)
            return ENODEV;
        // Woken by STREAMOFF with nothing to hand out.
        if (done_.empty())
            return EINVAL;
    }
    const std::size_t index = done_.front();
    done_.pop_front();
    char byte;
    // Takes back the one byte produceFrame sent for this frame, so the descriptor polls readable
    // only while finished frames remain. It must stay one byte a frame, or poll and done_ drift
    // apart.
    recv(fd, &byte, 1, MSG_DONTWAIT);
    // Set before describing, so the reply carries neither the queued nor the done flag but does
    // give the frame's length.
    buffers_[index].state = State::Dequeued;
    describe(buffer, index);
    return 0;
}

int Device::streamOn()
{
    if (busy())
        return EBUSY;
    if (buffers_.empty())
        return EINVAL;
    // A second STREAMON succeeds without starting a second clock.
    if (streaming_)
        return 0;
    streaming_ = true;
    // The last stopClock left this set, and a new clock would end at once.
    stopping_ = false;
    produced_ = 0;
    // The thread begins by taking mutex_, so it waits until this ioctl has returned. Any earlier
    // thread was joined by streamOff; assigning over a joinable one would terminate the process.
    clock_ = std::thread(&Device::runClock, this);
    return 0;
}

void Device::streamOff(int fd, std::unique_lock<std::mutex> &lock)
{
    // stopClock takes mutex_ itself, and the clock needs it to notice the stop, so joining with it
    // held would deadlock.
    lock.unlock();
    stopClock();
    lock.lock();
    streaming_ = false;
    for (Buffer &b : buffers_)
        b.state = State::Dequeued;
    queued_.clear();
    done_.clear();
    char bytes[64];
    // Drops the bytes of finished frames nobody took. Left behind, they would make the descriptor
    // poll readable with done_ empty.
    while (recv(fd, bytes, sizeof bytes, MSG_DONTWAIT) > 0) {
    }
    // Lets a DQBUF blocked in another thread return EINVAL.
    changed_.notify_all();
}

void Device::stopClock()
{
    {
        // Set under the mutex so that the clock cannot miss it between checking its condition and
        // going to sleep.
        const std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Nothing to join if the stream never started, and a thread cannot join itself.
    if (clock_.joinable() && clock_.get_id() != std::this_thread::get_id())
        clock_.join();
}

void Device::runClock()
{
    std::unique_lock lock(mutex_);
    // Copied once for the whole run, which is enough because S_PARM and S_FMT are refused while
    // streaming.
    const Interval interval = size().intervals[interval_];
    // Multiplied in 64 bits before dividing, to keep the precision: 1/30 gives 33333333 ns.
    const auto period = std::chrono::nanoseconds(std::int64_t(1'000'000'000) * interval.numerator / interval.denominator);
    // The first frame comes after one period, or after slowFirstMs when that is set; later ones
    // follow at the normal period from there.
    auto due = std::chrono::steady_clock::now()
               + (camera_.faults.slowFirstMs ? std::chrono::milliseconds(camera_.faults.slowFirstMs) : period);
    while (!stopping_ && !gone_) {
        // True means stopped or unplugged; false means the time came and a frame is due.
        if (changed_.wait_until(lock, due, [&] { return stopping_ || gone_; }))
            break;
        const auto &unplugAfter = camera_.faults.unplugAfter;
        // Counts delivered frames, so periods without a queued buffer do not bring the unplug
        // nearer. With 0 the camera goes when its first frame would have been due.
        if (unplugAfter && produced_ >= *unplugAfter) {
            // One period after the last frame, so that it could be taken.
            lock.unlock();
            // Called without mutex_, as unplugCamera takes the registry's mutex and then this
            // device's own in markGone.
            unplugCamera(index_);
            return;
        }
        produceFrame();
        // Stepped from the planned time and not from now, so delays do not add up and the average
        // rate holds.
        due += period;
    }
}

void Device::produceFrame()
{
    // Advances before the frame can be lost, so the program sees a gap: after frames 0 and 1, one
    // period without a buffer makes the next frame 3.
    const std::uint32_t sequence = sequence_++;
    const auto &stallAfter = camera_.faults.stallAfter;
    if ((stallAfter && produced_ >= *stallAfter) || queued_.empty())
        return; // stalled, or no buffer to fill: the frame is lost, as on a camera
    Buffer &b = buffers_[queued_.front()];
    done_.push_back(queued_.front());
    queued_.pop_front();
    b.state = State::Done;
    b.sequence = sequence;
    b.bytesUsed = static_cast<std::uint32_t>(frameBytes_);
    // Empty frames take precedence over truncated ones. With emptyFrames 2 and truncatedFrames 5,
    // the first two have no bytes and the next three have three fifths: 368640 of 614400. Only the
    // reported length changes, the buffer's content stays whole.
    if (produced_ < camera_.faults.emptyFrames)
        b.bytesUsed = 0;
    else if (produced_ < camera_.faults.truncatedFrames)
        b.bytesUsed = static_cast<std::uint32_t>(frameBytes_ * 3 / 5);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // From nanoseconds to the microseconds of a timeval, on the monotonic clock that the buffer
    // flags announce.
    b.timestamp = {now.tv_sec, now.tv_nsec / 1000};
    ++produced_;
    // Makes the descriptor readable for this frame. It must not block, as mutex_ is held, nor
    // raise SIGPIPE if the reader's end has closed.
    send(peer_, "f", 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    changed_.notify_all();
}

void Device::markGone()
{
    const std::lock_guard guard(mutex_);
    if (gone_)
        return;
    gone_ = true;
    // The peer holds the byte sent at open, unread: closing it now sets ECONNRESET on the
    // reader's end, which polls POLLERR (and POLLHUP, as its peer is gone).
    realClose(peer_);
    // Keeps the destructor from closing the number again, which may by then belong to another
    // file.
    peer_ = -1;
    // A blocked DQBUF wakes to return ENODEV, and the clock wakes to end.
    changed_.notify_all();
}

int Device::control(int fd, unsigned long request, void *arg)
{
    // Held through the whole request, so ioctls on one device run one at a time; only a waiting
    // DQBUF and STREAMOFF let go of it for a while.
    std::unique_lock lock(mutex_);
    if (gone_)
        return ENODEV;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto &caps = *static_cast<v4l2_capability *>(arg);
        std::memset(&caps, 0, sizeof caps);
        copyText(caps.driver, sizeof caps.driver, "uvcvideo");
        copyText(caps.card, sizeof caps.card, camera_.name);
        copyText(caps.bus_info, sizeof caps.bus_info, busInfo(index_));
        // The kernel's version encoding: major 6, minor 1, patch 0.
        caps.version = (6u << 16) | (1u << 8);
        caps.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
        // device_caps is for this node alone, capabilities for the whole device, which is why
        // metadata capture appears only here. V4L2_CAP_DEVICE_CAPS says that device_caps is filled
        // in.
        caps.capabilities = caps.device_caps | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto &desc = *static_cast<v4l2_fmtdesc *>(arg);
        // EINVAL past the last entry is how a V4L2 enumeration ends; the sizes and intervals below
        // end the same way.
        if (desc.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc.index >= camera_.formats.size())
            return EINVAL;
        const PixelFormat format = camera_.formats[desc.index].format;
        desc.flags = format == PixelFormat::Mjpeg ? V4L2_FMT_FLAG_COMPRESSED : 0;
        copyText(desc.description, sizeof desc.description, format == PixelFormat::Mjpeg ? "Motion-JPEG" : "YUYV 4:2:2");
        desc.pixelformat = fourcc(format);
        desc.mbus_code = 0;
        std::memset(desc.reserved, 0, sizeof desc.reserved);
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto &sizes = *static_cast<v4l2_frmsizeenum *>(arg);
        for (const FormatTable &table : camera_.formats) {
            if (fourcc(table.format) != sizes.pixel_format)
                continue;
            if (sizes.index >= table.sizes.size())
                return EINVAL;
            sizes.type = V4L2_FRMSIZE_TYPE_DISCRETE;
            sizes.discrete = {table.sizes[sizes.index].width, table.sizes[sizes.index].height};
            return 0;
        }
        return EINVAL;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto &rates = *static_cast<v4l2_frmivalenum *>(arg);
        for (const FormatTable &table : camera_.formats) {
            if (fourcc(table.format) != rates.pixel_format)
                continue;
            for (const FrameSize &s : table.sizes) {
                if (s.width != rates.width || s.height != rates.height)
                    continue;
                if (rates.index >= s.intervals.size())
                    return EINVAL;
                rates.type = V4L2_FRMIVAL_TYPE_DISCRETE;
                rates.discrete = {s.intervals[rates.index].numerator, s.intervals[rates.index].denominator};
                return 0;
            }
        }
        return EINVAL;
    }
    case VIDIOC_G_FMT: {
        auto &f = *static_cast<v4l2_format *>(arg);
        if (f.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        describe(f.fmt.pix, format_, size_);
        return 0;
    }
    case VIDIOC_TRY_FMT: {
        // The indexes are dropped, so trying a format adjusts the request and leaves the device's
        // mode alone.
        std::size_t formatIndex = 0, sizeIndex = 0;
        return tryFormat(*static_cast<v4l2_format *>(arg), formatIndex, sizeIndex);
    }
    case VIDIOC_S_FMT: {
        // Buffers are sized and filled for the mode, so it stays fixed until REQBUFS releases
        // them.
        if (busy() || memory_ >= 0)
            return EBUSY;
        std::size_t formatIndex = 0, sizeIndex = 0;
        if (const int error = tryFormat(*static_cast<v4l2_format *>(arg), formatIndex, sizeIndex))
            return error;
        // Reached only when the request was accepted; a refused one leaves the old mode whole.
        format_ = formatIndex;
        size_ = sizeIndex;
        // The old index belonged to another size's list of intervals and might lie outside the new
        // one.
        interval_ = 0;
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto &p = *static_cast<v4l2_streamparm *>(arg);
        if (p.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        if (request == VIDIOC_S_PARM) {
            if (busy() || streaming_)
                return EBUSY;
            const v4l2_fract wanted = p.parm.capture.timeperframe;
            // A zero in either part asks for no particular rate: the interval stays, and the reply
            // tells which it is.
            if (wanted.numerator && wanted.denominator) {
                const double seconds = double(wanted.numerator) / wanted.denominator;
                double best = 1e9;
                for (std::size_t i = 0; i < size().intervals.size(); ++i) {
                    const Interval &in = size().intervals[i];
                    // The nearest interval in seconds wins. A request for 1/25 (0.04) lies 0.0067
                    // from 1/30 and 0.01 from 1/20, so it gets 1/30.
                    const double distance = std::abs(double(in.numerator) / in.denominator - seconds);
                    if (distance < best) {
                        best = distance;
                        interval_ = i;
                    }
                }
            }
        }
        // Getting and setting share this reply, so a program that set a rate reads back the one it
        // really got.
        std::memset(&p.parm.capture, 0, sizeof p.parm.capture);
        p.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p.parm.capture.timeperframe = {size().intervals[interval_].numerator, size().intervals[interval_].denominator};
        return 0;
    }
    case VIDIOC_ENUMINPUT: {
        auto &input = *static_cast<v4l2_input *>(arg);
        if (input.index != 0)
            return EINVAL;
        const __u32 index = input.index;
        std::memset(&input, 0, sizeof input);
        input.index = index;
        copyText(input.name, sizeof input.name, "Camera 1");
        input.type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }
    case VIDIOC_G_INPUT:
        *static_cast<int *>(arg) = 0;
        return 0;
    case VIDIOC_S_INPUT:
        return *static_cast<int *>(arg) == 0 ? 0 : EINVAL;
    case VIDIOC_G_PRIORITY:
        *static_cast<__u32 *>(arg) = V4L2_PRIORITY_DEFAULT;
        return 0;
    case VIDIOC_S_PRIORITY:
        // Accepted and not kept: G_PRIORITY goes on answering with the default.
        return 0;
    case VIDIOC_CROPCAP: {
        auto &crop = *static_cast<v4l2_cropcap *>(arg);
        if (crop.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        // There is no cropping: the bounds and the default are both the whole frame of the current
        // size.
        crop.bounds = crop.defrect = {0, 0, size().width, size().height};
        crop.pixelaspect = {1, 1};
        return 0;
    }
    case VIDIOC_G_SELECTION: {
        auto &selection = *static_cast<v4l2_selection *>(arg);
        if (selection.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        switch (selection.target) {
        case V4L2_SEL_TGT_CROP_DEFAULT:
        case V4L2_SEL_TGT_CROP_BOUNDS:
        case V4L2_SEL_TGT_COMPOSE_DEFAULT:
        case V4L2_SEL_TGT_COMPOSE_BOUNDS:
            selection.r = {0, 0, size().width, size().height};
            return 0;
        default:
            return EINVAL;
        }
    }
    case VIDIOC_G_CROP:
    case VIDIOC_QUERYCTRL:
    case VIDIOC_QUERY_EXT_CTRL:
    case VIDIOC_QUERYMENU:
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL:
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS:
    case VIDIOC_SUBSCRIBE_EVENT:
        // No controls, crop or events exist here, so a program that enumerates controls stops at
        // its first query.
        return EINVAL;
    case VIDIOC_UNSUBSCRIBE_EVENT:
        return 0;
    case VIDIOC_DQEVENT:
        // No event is ever pending, since none can be subscribed to.
        return ENOENT;
    case VIDIOC_REQBUFS:
        return requestBuffers(*static_cast<v4l2_requestbuffers *>(arg));
    case VIDIOC_CREATE_BUFS:
        return createBuffers(*static_cast<v4l2_create_buffers *>(arg));
    case VIDIOC_QUERYBUF: {
        auto &buffer = *static_cast<v4l2_buffer *>(arg);
        if (buffer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer.index >= buffers_.size())
            return EINVAL;
        describe(buffer, buffer.index);
        return 0;
    }
    case VIDIOC_QBUF: {
        auto &buffer = *static_cast<v4l2_buffer *>(arg);
        // Refusing a buffer that is queued or done keeps each index in one queue at most.
        // Otherwise one buffer could be filled twice before it is taken.
        if (buffer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer.memory != V4L2_MEMORY_MMAP
            || buffer.index >= buffers_.size() || buffers_[buffer.index].state != State::Dequeued)
            return EINVAL;
        buffers_[buffer.index].state = State::Queued;
        // The clock need not be woken; it looks at the queue when its next frame is due.
        queued_.push_back(buffer.index);
        describe(buffer, buffer.index);
        return 0;
    }
    case VIDIOC_DQBUF:
        return dequeue(fd, *static_cast<v4l2_buffer *>(arg), lock);
    case VIDIOC_STREAMON:
        return *static_cast<int *>(arg) == V4L2_BUF_TYPE_VIDEO_CAPTURE ? streamOn() : EINVAL;
    case VIDIOC_STREAMOFF:
        if (*static_cast<int *>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        streamOff(fd, lock);
        return 0;
    default:
        // EXPBUF (no DMA buffers here), the standards and everything else uvcvideo has no handler for.
        return ENOTTY;
    }
}

void *Device::map(void *addr, size_t length, int prot, int flags, off_t offset)
{
    const std::lock_guard guard(mutex_);
    if (gone_) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    // The offset must be the exact start of a buffer, as QUERYBUF reported it, and the length may
    // not reach into the next one. The mapping is of the memfd and keeps its pages alive after
    // memory_ is closed.
    for (const Buffer &b : buffers_)
        if (static_cast<off_t>(b.offset) == offset && length <= bufferLength_)
            return realMmap(addr, length, prot, flags, memory_, offset);
    errno = EINVAL;
    return MAP_FAILED;
}

// The open devices by their socket's inode; never destroyed, since clocks may run at exit.
struct Registry {
    // Taken before a device's own mutex_, never while holding it.
    std::mutex mutex;
    std::map<ino_t, std::shared_ptr<Device>> devices;
    // Cameras pulled out stay in here, so later opens fail and a second unplug does nothing.
    std::set<int> unplugged;
};
Registry &registry()
{
    static Registry *const instance = new Registry;
    return *instance;
}
// Lets the hooks pass ordinary descriptors on without an fstat or a lock while no webcam is open.
std::atomic<int> openDevices{0};

ino_t socketInode(int fd)
{
    struct stat status{};
    // Returns 0 for a bad descriptor or anything that is not a socket; deviceOf takes that as no
    // device.
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
        return 0;
    return status.st_ino;
}

std::shared_ptr<Device> deviceOf(int fd)
{
    if (fd < 0 || openDevices.load(std::memory_order_acquire) == 0)
        return nullptr;
    const ino_t inode = socketInode(fd);
    if (!inode)
        return nullptr;
    Registry &r = registry();
    const std::lock_guard guard(r.mutex);
    const auto found = r.devices.find(inode);
    // The shared pointer keeps the device alive for the caller's whole call, even if another
    // thread closes the last descriptor meanwhile.
    return found == r.devices.end() ? nullptr : found->second;
}

// Whether any descriptor of the process still refers to the socket.
bool socketStillOpen(ino_t inode)
{
    // The form in which /proc/self/fd names the target of a socket's link.
    const std::string name = "socket:[" + std::to_string(inode) + "]";
    DIR *dir = opendir("/proc/self/fd");
    // If the descriptors cannot be listed, the socket counts as open: better to keep a device too
    // long than to drop one in use.
    if (!dir)
        return true;
    bool found = false;
    char target[64];
    while (dirent *entry = readdir(dir)) {
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        // readlink writes no terminating zero, so the length it returns is used. Entries that are
        // not links, such as "." and "..", give -1 and are passed over.
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == name) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The device node, its sysfs folder (the USB device with it) and its udev record go, as the
// kernel and udev take them away when a webcam is pulled out.
void removeDeviceEntries(int index)
{
    namespace fs = std::filesystem;
    const std::string name = "video" + std::to_string(index);
    std::error_code error;
    const fs::path link = "/sys/class/video4linux/" + name;
    // Resolved before the link is removed, as the link is the only way to the folder.
    const fs::path folder = fs::canonical(link, error);
    if (!error && folder.string().starts_with("/sys/devices/")) {
        // From .../1-2/1-2:1.0/video4linux/video0, three steps up lead to 1-2, the USB device.
        // Outside a USB path only the video folder itself goes.
        const fs::path usbDevice = folder.parent_path().parent_path().parent_path();
        fs::remove_all(usbDevice.string().find("/usb") != std::string::npos ? usbDevice : folder, error);
    }
    fs::remove(link, error);
    fs::remove("/dev/" + name, error);
    fs::remove("/run/udev/data/c81:" + std::to_string(index), error);
}

void unplugCamera(int index)
{
    Registry &r = registry();
    const std::lock_guard guard(r.mutex);
    // Each open of the camera has its own clock, and several may reach the unplug; only the first
    // does the work.
    if (!r.unplugged.insert(index).second)
        return;
    // Every open of this camera goes, not just the one whose clock ran out.
    for (auto &[inode, device] : r.devices)
        if (device->index() == index)
            device->markGone();
    removeDeviceEntries(index);
}

int openWebcam(int index, int flags)
{
    const Webcam &camera = webcams::fromEnvironment()[static_cast<std::size_t>(index)];
    Registry &r = registry();
    {
        const std::lock_guard guard(r.mutex);
        // Checked before the denied fault: a camera that is gone is missing, not forbidden.
        if (r.unplugged.count(index)) {
            errno = ENOENT;
            return -1;
        }
    }
    if (camera.faults.denied) {
        errno = EACCES;
        return -1;
    }
    // ends[0] goes to the program as the device, and ends[1] stays with the Device as its peer.
    int ends[2];
    const int cloexec = (flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0;
    if (socketpair(AF_UNIX, SOCK_STREAM | cloexec, 0, ends) != 0)
        return -1;
    // Always set on the peer, whatever the caller asked for: a copy surviving in an executed
    // program would keep the connection up after an unplug.
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    if (flags & O_NONBLOCK)
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
    // Left unread in the peer for the unplug's POLLERR (see Device::markGone).
    send(ends[0], "o", 1, MSG_NOSIGNAL);
    const ino_t inode = socketInode(ends[0]);
    {
        const std::lock_guard guard(r.mutex);
        // Registered before the descriptor is returned, so the program's first ioctl already finds
        // its device.
        r.devices[inode] = std::make_shared<Device>(index, camera, ends[1]);
    }
    // Raised only after the device is in the registry, and read by deviceOf before it looks there.
    openDevices.fetch_add(1, std::memory_order_release);
    return ends[0];
}

int openPath(const char *path, int flags, mode_t mode, int (*real)(const char *, int, ...))
{
    const int index = webcamIndex(path);
    if (index >= 0)
        return openWebcam(index, flags);
    return real(path, flags, mode);
}

mode_t modeOf(int flags, va_list arguments)
{
    // The mode argument may be read only if the flags say the caller passed one. O_TMPFILE shares
    // bits with O_DIRECTORY, so all its bits are compared.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// statfs answers for the sysfs folders the runner put on tmpfs: libudev accepts a device's
// folder only on sysfs.
void asSysfs(int result, struct statfs *status, const std::string &path)
{
    if (result == 0 && status->f_type == TMPFS_MAGIC
        && (path.starts_with("/sys/devices/") || path.starts_with("/sys/class/")))
        status->f_type = SYSFS_MAGIC;
}

std::string pathOf(int fd)
{
    char target[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    // An empty path on failure begins with neither sysfs prefix, so asSysfs leaves the answer
    // alone.
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    REAL("open", int (*)(const char *, int, ...));
    return openPath(path, flags, mode, real);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    REAL("open64", int (*)(const char *, int, ...));
    return openPath(path, flags, mode, real);
}

// The entry point that glibc's fortified headers call for an open without a mode; programs built
// that way would otherwise bypass the hook above.
int __open_2(const char *path, int flags)
{
    REAL("__open_2", int (*)(const char *, int));
    const int index = webcamIndex(path);
    return index >= 0 ? openWebcam(index, flags) : real(path, flags);
}

int __open64_2(const char *path, int flags)
{
    REAL("__open64_2", int (*)(const char *, int));
    const int index = webcamIndex(path);
    return index >= 0 ? openWebcam(index, flags) : real(path, flags);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    REAL("openat", int (*)(int, const char *, int, ...));
    // Webcam paths are absolute, so dirfd plays no part in them.
    const int index = webcamIndex(path);
    return index >= 0 ? openWebcam(index, flags) : real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    REAL("openat64", int (*)(int, const char *, int, ...));
    const int index = webcamIndex(path);
    return index >= 0 ? openWebcam(index, flags) : real(dirfd, path, flags, mode);
}

int close(int fd)
{
    // Device and inode are looked up first, since the descriptor leads to neither once it is
    // closed.
    std::shared_ptr<Device> device = deviceOf(fd);
    const ino_t inode = device ? socketInode(fd) : 0;
    const int result = realClose(fd);
    // The device lives until its last descriptor goes: closing one of two duplicates leaves it
    // streaming.
    if (device && !socketStillOpen(inode)) {
        Registry &r = registry();
        {
            const std::lock_guard guard(r.mutex);
            r.devices.erase(inode);
        }
        openDevices.fetch_sub(1, std::memory_order_release);
        device.reset(); // the last owner: its clock stops here, not under the registry's lock
    }
    return result;
}

int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    // Read as a pointer whatever the request, as the integer arguments used here are passed by
    // address too.
    void *arg = va_arg(arguments, void *);
    va_end(arguments);
    if (const std::shared_ptr<Device> device = deviceOf(fd)) {
        if (const int error = device->control(fd, request, arg)) {
            errno = error;
            return -1;
        }
        return 0;
    }
    REAL("ioctl", int (*)(int, unsigned long, ...));
    return real(fd, request, arg);
}

void *mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset) noexcept
{
    // Anonymous mappings come with descriptor -1, for which deviceOf finds nothing, so they go
    // straight to the real mmap.
    if (const std::shared_ptr<Device> device = deviceOf(fd))
        return device->map(addr, length, prot, flags, offset);
    return realMmap(addr, length, prot, flags, fd, offset);
}

void *mmap64(void *addr, size_t length, int prot, int flags, int fd, off_t offset) noexcept
{
    return mmap(addr, length, prot, flags, fd, offset);
}

int fstatfs(int fd, struct statfs *status) noexcept
{
    REAL("fstatfs", int (*)(int, struct statfs *));
    const int result = real(fd, status);
    // The path is looked up only for tmpfs, the one type that may need changing.
    if (result == 0 && status->f_type == TMPFS_MAGIC)
        asSysfs(result, status, pathOf(fd));
    return result;
}

int fstatfs64(int fd, struct statfs64 *status) noexcept
{
    // The cast counts on both structures having the same layout, as they do on 64-bit Linux.
    return fstatfs(fd, reinterpret_cast<struct statfs *>(status));
}

int statfs(const char *path, struct statfs *status) noexcept
{
    REAL("statfs", int (*)(const char *, struct statfs *));
    const int result = real(path, status);
    if (result == 0 && status->f_type == TMPFS_MAGIC) {
        char resolved[PATH_MAX];
        // Links and relative paths are resolved first, so the prefixes are compared with the place
        // really reached. If that fails, the real answer stands.
        if (realpath(path, resolved))
            asSysfs(result, status, resolved);
    }
    return result;
}

int statfs64(const char *path, struct statfs64 *status) noexcept
{
    return statfs(path, reinterpret_cast<struct statfs *>(status));
}

} // extern "C"
