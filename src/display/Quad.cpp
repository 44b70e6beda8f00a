/*
 * Draws an entity's media as one textured quad. Draw takes the cached whole image or else the
 * current media frame, fits the entity to its content when asked, runs the base draw, and
 * refreshes the world bounds while they are dirty. It then draws the blur pass for a render-target
 * media during a capture, or draws the image either straight from its world corners or through a
 * placement that adds a texture window, a gradient and a shadow. Last it publishes the air frame's
 * collision boxes to the current stage. Update asks the renderer for a capture, and Draw reacts
 * only once the renderer reports that the capture is running.
 */
#include "display/Quad.h"

#include <algorithm>

#include "core/AirData.h"
#include "display/Stage.h"
#include "render/FontStyle.h"
#include "render/Image.h"
#include "render/Renderer.h"
#include "render/ResourceManager.h"
#include "render/Texture.h"

namespace GCore {

namespace {

// The renderer's blur states: a capture asked for, a capture running.
constexpr uint8_t kBlurRequested = 1;
constexpr uint8_t kBlurCapturing = 2;

// True when the media id's resource kind is a render target; both Update and Draw use this to take
// part in the renderer's blur capture.
bool ShowsRenderTarget(uint32_t mediaId) { return ResourceKind(mediaId) == kKindRenderTarget; }

struct Extent {
  float left, bottom, right, top;
};

// The axis-aligned extent of n points (x, y pairs) taken through the matrix.
template <size_t N>
Extent WorldExtent(const Matrix& m, const float (&points)[N]) {
  static_assert(N >= 2 && N % 2 == 0);
  // The first point seeds all four edges, so the min/max loop needs no infinities; for example,
  // points (0,0) and (2,1) under the identity give left 0, bottom 0, right 2 and top 1.
  float left = m.TransformX(points[0], points[1]);
  float bottom = m.TransformY(points[0], points[1]);
  float right = left;
  float top = bottom;
  for (size_t i = 2; i < N; i += 2) {
    const float x = m.TransformX(points[i], points[i + 1]);
    const float y = m.TransformY(points[i], points[i + 1]);
    left = std::min(left, x);
    right = std::max(right, x);
    bottom = std::min(bottom, y);
    top = std::max(top, y);
  }
  return Extent{left, bottom, right, top};
}

}  // namespace

const ClassInfo Quad::classInfo = {"Quad", &Entity::classInfo};

Quad::Quad(lua_State* L) : Entity(L) {}

void Quad::CopyFrom(DisplayObject* source) {
  Entity::CopyFrom(source);
  // A source that is not a quad casts to null, and then only the entity part is copied.
  auto* quad = static_cast<Quad*>(CastToClass(&classInfo, source));
  if (!quad) return;
  mediaProject = quad->mediaProject;
  mediaId = quad->mediaId;
  alignX = quad->alignX;
  alignY = quad->alignY;
}

void Quad::SetGradient(int64_t mode, uint8_t red, uint8_t green, uint8_t blue) {
  // Example: SetGradient(3, 255, 128, 0) gives 0xFF800003; a mode above 255 keeps only its low
  // byte, and all four values at 0 give 0, which means no gradient.
  gradient = static_cast<uint32_t>(red) << 24 | static_cast<uint32_t>(green) << 16 |
             static_cast<uint32_t>(blue) << 8 | static_cast<uint32_t>(mode & 0xFF);
}

void Quad::Update() {
  if (!visible) return;
  Entity::Update();
  // A visible render-target quad sets the request on every update; an invisible one sets nothing.
  if (g_renderer && ShowsRenderTarget(mediaId)) g_renderer->blurState = kBlurRequested;
}

void Quad::Draw() {
  if (!visible) return;
  AirFrameInfo frame;
  const Image* image = KeptWholeImage(imageCache_);
  // Reached only when no whole image is kept; this also fills frame and the cache for later draws.
  if (!image) image = GetMediaFrame(&frame, -1, &imageCache_);
  // Fitting comes before the base draw and before GetWidth below, so the rectangle uses the fitted
  // size.
  if (FitsToContent()) FitContent(frame, image);
  DisplayObject::Draw();

  Rect rect = PivotedRect(GetWidth(), GetHeight());
  // The rectangle's world corners, found once for the bounds and the quad.
  float corners[8];
  bool cornersFound = false;
  // The container draw at the end clears the flag, after the children.
  if (dirty & kDirtyBounds) {
    // Corners are computed only while the bounds are dirty, and are reused below when the
    // rectangle stays the same.
    WorldCorners(rect.x, rect.y, rect.width, rect.height, corners);
    SetBoundsFromCorners(corners);
    cornersFound = true;
  }

  if (g_renderer && g_renderer->blurState == kBlurCapturing && ShowsRenderTarget(mediaId)) {
    // Returning here skips the image, the boxes and DrawAfterOwnContent.
    g_renderer->DrawBlurPass();
    return;
  }

  if (image) {
    const auto mode = static_cast<int8_t>(scaleMode);
    // Example: a 200x100 rectangle and a 50x50 image give sx 4 and sy 2; cover takes 4 and draws
    // 200x200, while other modes take 2 and draw 100x100. The rectangle changes, so the stored
    // corners no longer apply.
    if (mode >= kScaleUniformFit && image->width > 0 && image->height > 0) {
      const float sx = rect.width / image->width;
      const float sy = rect.height / image->height;
      const float s = mode == kScaleUniformCover ? std::max(sx, sy) : std::min(sx, sy);
      rect = PivotedRect(image->width * s, image->height * s);
      cornersFound = false;
    }
    if (g_renderer && DrawsPlainly(*image, frame)) {
      // What DrawImage would append, without placing the rectangle anew. Its
      // sums in double precision round to the same floats as these.
      if (!cornersFound) WorldCorners(rect.x, rect.y, rect.width, rect.height, corners);
      g_renderer->DrawImageCorners(*image, corners, PackMultipliers(worldColor), frame.flip);
    } else if (g_renderer) {
      float colour[8];
      const uint32_t drawMode = Colours(colour);
      DrawPlaced(*image, frame, colour, drawMode, rect);
    }
    // Boxes come only from air frames, whose width is above 0, and only for a quad in a group
    // above 0.
    if (frame.width > 0 && group > 0) PublishCollisionBoxes(frame, rect);
  }
  DrawAfterOwnContent();
}

bool Quad::DrawsPlainly(const Image& image, const AirFrameInfo& frame) const {
  return DrawMode() == kPlaceRectMatrix && alignX == kAlignOff && alignY == kAlignOff &&
         textStyle[2] == 0 && !(frame.width > 0) && !image.IsSliced();
}

void Quad::DrawPlaced(const Image& image, const AirFrameInfo& frame, const float colour[8],
                      uint32_t drawMode, const Rect& rect) const {
  DrawPlacement at;
  at.x = rect.x;
  at.y = rect.y;
  at.width = rect.width;
  at.height = rect.height;
  at.matrix = worldMatrix.Get();
  // The shadow and the image share one window, so the shadow matches the drawn texels.
  const Image window = Windowed(image, rect);
  if (textStyle[2] != 0) DrawShadow(window, frame, drawMode, at);
  g_renderer->DrawImage(&window, &frame, colour, drawMode, at);
}

void Quad::FitContent(const AirFrameInfo& frame, const Image* image) {
  if (frame.width > 0) {
    // Air frames are sized from the air data, looked up by the low byte of mediaProject and
    // mediaId; without a resource manager or air data, the quad is not fitted.
    const OwnerPair key{static_cast<int32_t>(mediaProject & 0xFF), mediaId};
    const AirData* air = g_resourceManager ? g_resourceManager->GetAirData(key) : nullptr;
    if (air) FitToContent(air->width, air->height);
  } else if (image) {
    FitToContent(image->width, image->height);
  }
}

Quad::Rect Quad::PivotedRect(float width, float height) const {
  // Example: width 100, height 50 and pivot 0.5, 0.5 give origin (-50, -25).
  return Rect{-width * pivotX, -height * pivotY, width, height};
}

Image Quad::Windowed(const Image& image, const Rect& rect) const {
  Image window(image);
  const Texture* texture = image.texture;
  // Nine-slice cells are windowed by DrawImage itself.
  if (image.IsSliced() || !texture || texture->width <= 0 || texture->height <= 0) return window;
  // One texel to one pixel: the window spans the quad's size in texture units.
  const float su = rect.width / static_cast<float>(texture->width);
  const float sv = rect.height / static_cast<float>(texture->height);
  if (alignX != kAlignOff) {
    // Alone, the axis keeps the texture's proportions against the height.
    const float span = alignY == kAlignOff ? su / sv : su;
    const float p = static_cast<float>(alignX) * 0.01f;
    // Example: with alignX and alignY both 50, an image with u 0 and du 1, and su 0.5, u becomes 0
    // + 0.5 - 0.25 = 0.25, a window from 0.25 to 0.75 centred on the image; at 0 the window starts
    // at the image's left edge, and at 100 it ends flush with the right edge.
    window.u = image.u + p * image.du - p * span;
    window.du = span;
  }
  if (alignY != kAlignOff) {
    const float span = alignX == kAlignOff ? sv / su : sv;
    const float p = static_cast<float>(alignY) * 0.01f;
    window.v = image.v + p * image.dv - p * span;
    window.dv = span;
  }
  return window;
}

// The gradient's mode byte moves to bits 16 to 23; with no gradient those bits are 0.
uint32_t Quad::DrawMode() const { return kPlaceRectMatrix | (gradient & 0xFF) << 16; }

uint32_t Quad::Colours(float colour[8]) const {
  ChannelFloats(worldColor, colour);
  // Slots 0 to 3 hold the first colour and slots 4 to 7 the second; with no gradient the second
  // colour is all zeros.
  if (gradient == 0) {
    std::fill(colour + 4, colour + 8, 0.0f);
  } else {
    colour[4] = static_cast<float>(gradient >> 24 & 0xFF) * kChannelScale;
    colour[5] = static_cast<float>(gradient >> 16 & 0xFF) * kChannelScale;
    colour[6] = static_cast<float>(gradient >> 8 & 0xFF) * kChannelScale;
    // The second colour takes the first colour's alpha, since the gradient word carries no alpha.
    colour[7] = colour[3];
  }
  return DrawMode();
}

void Quad::DrawShadow(const Image& image, const AirFrameInfo& frame, uint32_t mode,
                      DrawPlacement at) const {
  // Both colours of the style named by `fontStyle`, at the shadow's alpha.
  const FontStyle& style = FontStyleAt(textStyle[3]);
  float colour[8];
  ColourToFloats(style.color1, colour);
  ColourToFloats(style.color2, colour + 4);
  // The shadow alpha replaces the alphas of both style colours.
  colour[3] = colour[7] = static_cast<float>(textStyle[2]) * kChannelScale;
  // at is passed by value, so moving the shadow leaves the image's placement unchanged.
  at.x += textStyle[0];
  at.y += textStyle[1];
  g_renderer->DrawImage(&image, &frame, colour, mode, at);
}

void Quad::PublishCollisionBoxes(const AirFrameInfo& frame, const Rect& rect) {
  Stage* stage = CurrentStage();
  if (!stage) return;
  // The caller publishes only frames whose width is above 0, so this never divides by zero.
  const float fx = rect.width / frame.width;
  // An air header without a height scales both axes alike.
  const float fy = frame.height > 0 ? rect.height / frame.height : fx;
  // The boxes are copied, so the frame keeps them in frame coordinates.
  std::vector<AirBox> boxes = frame.boxes;
  for (AirBox& box : boxes) {
    // Example: a box with left 0 and right 10, offsetX 5, fx 2 and rect.x -20 spans local x from
    // -10 to 10 before the world matrix is applied; a rotated box grows to its axis-aligned
    // extent.
    const float corners[4] = {
        (box.left + frame.offsetX) * fx + rect.x, (box.bottom + frame.offsetY) * fy + rect.y,
        (box.right + frame.offsetX) * fx + rect.x, (box.top + frame.offsetY) * fy + rect.y};
    const Extent world = WorldExtent(*worldMatrix.Get(), corners);
    box.left = world.left;
    box.bottom = world.bottom;
    box.right = world.right;
    box.top = world.top;
  }
  stage->AddCollisionBoxes(this, std::move(boxes));
}

}  // namespace GCore
