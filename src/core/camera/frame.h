#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

namespace kestro {

// One delivered camera frame, never changed once delivered, so any thread may
// keep and read it. Its buffers come back to the camera's pool when the last
// holder lets go: keep the Frame, never a cv::Mat header copied out of it.
struct CameraFrame {
    // 8-bit BGR at the camera's full size, as the camera gave it (never
    // mirrored). Read only: it may lie over the camera source's own buffer.
    cv::Mat picture;
    // Keeps the camera source's buffer that `picture` lies over, if any.
    std::shared_ptr<const void> source_buffer;
    // Whether the screen shows the picture mirrored (and a capture sends it so).
    bool mirrored = false;
    // What the screen shows, at exactly the size it is shown: 8-bit BGRA
    // (one 0xffRRGGBB word a pixel on little-endian machines), mirrored when
    // `mirrored`. Empty while nobody said how large the preview is.
    cv::Mat preview;
    // For face analysis: 8-bit grey, ANALYSIS_WIDTH wide (or the picture's
    // width when narrower), in the camera's orientation. Empty unless the
    // device was asked for analysis pictures and one was due with this frame.
    cv::Mat analysis;
    // Counts the device's delivered frames from 1.
    std::uint64_t number = 0;
};

using Frame = std::shared_ptr<const CameraFrame>;

// The width of the pictures faces are looked for in: a face a quarter of the
// picture high is still some 45 pixels there.
inline constexpr int ANALYSIS_WIDTH = 320;

// The size of a picture of `image` shown whole in `box`: filling it in one
// direction, keeping the aspect ratio. Empty when either has no area.
cv::Size fit_size(cv::Size box, cv::Size image);

// The size a camera picture is shown at in `box`: the picture halved as often
// as it takes to fit (sharp, cheap and free of moiré) when that loses at most
// a tenth of the size that fills the box, else exactly that size. Empty when
// either has no area.
cv::Size preview_size(cv::Size box, cv::Size camera);

// `bgr` averaged down 2 x 2 pixels at a time, `times` times (OpenCV's fast
// path: a last odd column or row is left out), in `buffers`; `bgr` itself
// when `times` is 0.
cv::Mat halve(const cv::Mat& bgr, int times, cv::Mat (&buffers)[2]);

// Makes preview pictures from camera frames: scaled once, from the full
// frame, then converted and mirrored at the small size. Keeps its working
// buffers from one frame to the next while the sizes stay the same. One
// thread at a time.
class PreviewScaler {
  public:
    // `bgr` scaled to `size`, as 8-bit BGRA into `out`, mirrored when asked.
    // With `first_half`: set to `bgr` halved once on the way (over this
    // scaler's buffer, good until its next make), or empty when it was not.
    void make(const cv::Mat& bgr, cv::Size size, bool mirror, cv::Mat& out,
              cv::Mat* first_half = nullptr);

    // How often a picture is halved (each time averaging 2 x 2 pixels, where
    // OpenCV is fast) on its way from `from` to `to`: as long as it is still
    // 1.5 times as large or more, since beyond that a bilinear step would
    // skip pixels and fine detail would turn into moiré.
    static int halvings(cv::Size from, cv::Size to);

  private:
    cv::Mat halved_[2];
    cv::Mat wide_;
};

// Makes the small greyscale pictures face analysis works on: halved while
// that stays at twice ANALYSIS_WIDTH or more (fast, averaging away sensor
// noise), then one bilinear step, then grey. Keeps its working buffers from
// one picture to the next. One thread at a time.
class AnalysisReducer {
  public:
    // `picture` (8-bit BGR or BGRA, or grey) as an 8-bit grey picture into
    // `grey`. `first_half`, when not empty: `picture` halved once already
    // (as a PreviewScaler gives it), where the halving starts from.
    void make(const cv::Mat& picture, cv::Mat& grey, const cv::Mat& first_half = cv::Mat());

  private:
    cv::Mat halved_[2];
    cv::Mat small_;
};

// Frames whose buffers are reused: one set of buffers per frame in flight,
// not one per frame read. Thread-safe; frames may outlive the pool.
class FramePool : public std::enable_shared_from_this<FramePool> {
  public:
    // `kept`: the spare frames kept for reuse.
    static std::shared_ptr<FramePool> create(std::size_t kept = 1);

    // A frame nobody else holds, with the buffers of an earlier one when
    // there is one to reuse. Given back to the pool when released.
    std::shared_ptr<CameraFrame> acquire();

    std::size_t allocated() const;

  private:
    explicit FramePool(std::size_t kept) : kept_(kept) {}
    void give_back(CameraFrame* frame);

    const std::size_t kept_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<CameraFrame>> free_;
    std::size_t allocated_ = 0;
};

}  // namespace kestro
