/*
 * Places a display object within its parent and keeps its world transform, colour and bounds
 * current. Setters change the anchors, offsets or pivot and call Invalidate. UpdateOwnTransform
 * then rebuilds the local translation from PlacementX/PlacementY, composes it with the parent's
 * world matrix and clears the transform and colour bits. UpdateWorldTransform climbs to the root
 * first, so each parent is composed before its child. Bounds are the axis-aligned box around four
 * world-space corners, and a link word ties the object to a slot of a skeletal parent.
 */
#include "display/DisplayObject.h"

#include <algorithm>

#include <cmath>
#include <cstring>

#include "core/GameIF.h"
#include "core/GameSettings.h"
#include "core/Matrix.h"
#include "core/ResourcePath.h"
#include "display/DisplayObjectContainer.h"
#include "display/Entity.h"
#include "media/VideoDecoder.h"
#include "render/Renderer.h"
#include "render/Texture.h"
#include "spine/SpineRecords.h"

namespace GCore {

namespace {

// Setters treat a change smaller than this as no change, so they do not invalidate.
constexpr float kPlacementTolerance = 1e-5f;

// Falls back to the design size while there is no renderer.
float LogicalWidth() { return g_renderer ? g_renderer->logicalWidth : g_settings.designWidth; }
float LogicalHeight() { return g_renderer ? g_renderer->logicalHeight : g_settings.designHeight; }

// A pivot of 0 returns min exactly, so an infinite or NaN span cannot leak in through 0 times the
// span. Example: min 10, max 50, pivot 0.5 gives 30.
float PivotPoint(float min, float max, float pivot) {
  return pivot == 0 ? min : min + pivot * (max - min);
}

// The float product is truncated toward zero by the cast.
int32_t MultiplyChannel(int32_t parentChannel, int32_t own) {
  return static_cast<int32_t>(static_cast<float>(parentChannel) * kChannelScale *
                              static_cast<float>(own));
}

// Anchors from 0 to 2.55 fit a byte; others are held to its ends.
uint8_t PackAnchor(float anchor) {
  // Hundredths rounded half up: 1.234 gives 123.4 + 0.5, floored to 123. A NaN or negative anchor
  // fails the test and packs to 0.
  const float packed = std::floor(anchor * 100.0f + 0.5f);
  if (!(packed > 0)) return 0;
  return packed >= 255 ? 255 : static_cast<uint8_t>(packed);
}

// The object's local position on each axis (see AddPlacement); inline: a
// moved object places itself every frame.
inline float PlacementX(DisplayObject& object) {
  // The position is taken from the parent's pivot: the anchor share of the parent's width less the
  // parent's pivot share, plus this object's pivot share of its own width and its minimum offset.
  // Example: parent width 200 and pivot 0.5, anchorMinX 0.25, own width 40 and pivot 0.5,
  // offsetMinX 10 give 50 - 100 + 20 + 10 = -20. A root uses the logical width instead.
  DisplayObjectContainer* parent = object.parent;
  const float parentWidth = parent ? parent->GetWidth() : 0;
  const float base = parent ? object.anchorMinX * parentWidth - parent->pivotX * parentWidth
                            : object.anchorMinX * LogicalWidth();
  return object.GetWidth() * object.pivotX + base + object.offsetMinX;
}

inline float PlacementY(DisplayObject& object) {
  DisplayObjectContainer* parent = object.parent;
  const float parentHeight = parent ? parent->GetHeight() : 0;
  const float base = parent ? object.anchorMinY * parentHeight - parent->pivotY * parentHeight
                            : object.anchorMinY * LogicalHeight();
  return object.GetHeight() * object.pivotY + base + object.offsetMinY;
}

// Flips and flag travel with the six values.
void CopyMatrixContents(const Matrix& from, Matrix& to) {
  to.SetValues(from.a, from.b, from.c, from.d, from.tx, from.ty);
  to.flipX = from.flipX;
  to.flipY = from.flipY;
  to.flag = from.flag;
}

}  // namespace

const ClassInfo DisplayObject::classInfo = {"DisplayObject", &Object::classInfo};

DisplayObject::DisplayObject(lua_State* L) { state = L; }

DisplayObject::~DisplayObject() = default;

// Parent, bounds, world values and frame counters are not copied. dirty is set whole even when
// source is this object, and that assignment takes a new marks epoch if any bit was clear. No
// ancestor is marked.
void DisplayObject::CopyFrom(DisplayObject* source) {
  if (!source) return;
  if (source != this) name = source->name;
  dirty = kDirtyAll;
  blendMode = source->blendMode;
  textureFilter = source->textureFilter;
  tintMode = source->tintMode;
  mouseEnabled = source->mouseEnabled;
  mask = source->mask;
  tag = source->tag;
  visible = source->visible;
  blocksHits = source->blocksHits;
  depth = source->depth;
  data = source->data;
  group = source->group;
  slotLink = source->slotLink;
  anchorMinX = source->anchorMinX;
  anchorMaxX = source->anchorMaxX;
  anchorMinY = source->anchorMinY;
  anchorMaxY = source->anchorMaxY;
  pivotX = source->pivotX;
  pivotY = source->pivotY;
  offsetMinX = source->offsetMinX;
  offsetMinY = source->offsetMinY;
  offsetMaxX = source->offsetMaxX;
  offsetMaxY = source->offsetMaxY;
  scaleMode = source->scaleMode;
  shaderId = source->shaderId;
  std::memcpy(textStyle, source->textStyle, sizeof(textStyle));
  CopyMatrixContents(source->localMatrix, localMatrix);
  localColor = source->localColor;
  mediaProject = source->mediaProject;
  mediaId = source->mediaId;
  actionIndex = source->actionIndex;
}

// The parent's world matrix must already be current: UpdateWorldTransform ensures this by updating
// from the root down.
void DisplayObject::UpdateOwnTransform() {
  if (dirty & kDirtyTransform) {
    Matrix& local = localMatrix;
    local.tx = PlacementX(*this);
    local.ty = PlacementY(*this);
    Matrix& world = *worldMatrix.Get();
    world.flipX = local.flipX;
    world.flipY = local.flipY;
    world.flag = local.flag;
    // Composed straight from the local values: a moving object does this every frame.
    const Affine own = AffineOf(&local);
    StoreAffine(parent ? Compose(AffineOf(parent->worldMatrix.Get()), own) : own, &world);
    // Clearing a bit through DirtyBits takes a new marks epoch, so records made before it are no
    // longer trusted.
    dirty &= static_cast<uint8_t>(~kDirtyTransform);
  }
  if (dirty & kDirtyColour) {
    // Start from the local colour so that a root keeps it unchanged; a child then has each channel
    // scaled by the parent's world channel.
    worldColor = localColor;
    if (parent) {
      const ColorTransform& p = parent->worldColor;
      worldColor.r = MultiplyChannel(p.r, localColor.r);
      worldColor.g = MultiplyChannel(p.g, localColor.g);
      worldColor.b = MultiplyChannel(p.b, localColor.b);
      worldColor.a = MultiplyChannel(p.a, localColor.a);
    }
    dirty &= static_cast<uint8_t>(~kDirtyColour);
  }
}

void DisplayObject::Draw() {
  // The transform is brought up to date even when there is no renderer to draw with.
  UpdateOwnTransform();
  if (!g_renderer) return;
  g_renderer->ApplyDrawState(DrawState{static_cast<int32_t>(shaderId), static_cast<int8_t>(blendMode),
                                        static_cast<int8_t>(textureFilter), tintMode != 0});
}

// Corners run (x, y), (right, y), (right, top), (x, top); top is y plus height.
void DisplayObject::WorldCorners(float x, float y, float width, float height, float corners[8]) const {
  // A copy of the matrix, which the stores could otherwise alias.
  const Affine m = AffineOf(worldMatrix.Get());
  const float right = x + width;
  const float top = y + height;
  corners[0] = m.TransformX(x, y), corners[1] = m.TransformY(x, y);
  corners[2] = m.TransformX(right, y), corners[3] = m.TransformY(right, y);
  corners[4] = m.TransformX(right, top), corners[5] = m.TransformY(right, top);
  corners[6] = m.TransformX(x, top), corners[7] = m.TransformY(x, top);
}

void DisplayObject::SetBoundsFromCorners(const float corners[8]) {
  // Bottom-left, bottom-right, top-left, top-right: the order decides which
  // value a NaN meets first.
  const float xs[4] = {corners[0], corners[2], corners[6], corners[4]};
  const float ys[4] = {corners[1], corners[3], corners[7], corners[5]};
  const float left = std::min(std::min(std::min(xs[0], xs[1]), xs[2]), xs[3]);
  const float right = std::max(std::max(std::max(xs[0], xs[1]), xs[2]), xs[3]);
  const float bottom = std::min(std::min(std::min(ys[0], ys[1]), ys[2]), ys[3]);
  const float top = std::max(std::max(std::max(ys[0], ys[1]), ys[2]), ys[3]);
  // The rectangle holds the lower-left corner and the extent, both measured from the same four
  // points.
  bounds = Rectangle{left, bottom, right - left, top - bottom};
}

void DisplayObject::SetBoundsFromLocalBox(float x, float y, float width, float height) {
  float corners[8];
  WorldCorners(x, y, width, height, corners);
  SetBoundsFromCorners(corners);
}

void DisplayObject::SetBoundsFromOwnRect() {
  const float width = GetWidth();
  const float height = GetHeight();
  // The box is placed so the pivot sits at the local origin. Example: width 40 and pivotX 0.5 run
  // from -20 to 20.
  SetBoundsFromLocalBox(-width * pivotX, -height * pivotY, width, height);
}

void DisplayObject::InvalidateSubtree(bool transform) {
  // A transform change also dirties the bounds. Only this object's bits change; children are only
  // read, to decide whether this object counts as wholly dirty.
  dirty |= transform ? kDirtyTransform | kDirtyBounds : kDirtyColour;
  drawChanged = true;
  NoteIfWhollyDirty(*this);
}

void DisplayObject::GetOwnerEntity(Retained<Entity>& out) {
  // Emptied first, so a root leaves the holder empty.
  out.Reset();
  if (parent) parent->GetOwnerEntity(out);
}

void DisplayObject::Update() {
  if (visible) UpdateKeyTracks();
}

bool DisplayObject::HandleEvent(const char*, DisplayObject*, const char*) { return false; }

void DisplayObject::UpdateWorldTransform() {
  if (parent) parent->UpdateWorldTransform();
  UpdateOwnTransform();
}

void DisplayObject::SetMedia(uint32_t id) {
  // Setting the same id returns early, so a playing video is not restarted.
  if (id == mediaId) return;
  // A video plays from its start whenever its id is set anew.
  if (extras) extras->video.reset();
  // A render target makes its quad's update ask for a capture.
  if (ResourceKind(mediaId) == kKindRenderTarget || ResourceKind(id) == kKindRenderTarget) {
    UpdateWorkChanged();
  }
  mediaId = id;
  // Only the low byte of the project index is kept.
  mediaProject = static_cast<uint32_t>(CurrentProjectIndex()) & 0xFF;
  frameStart = 0;
  actionIndex = 0;
  frameIndex = 0;
  Invalidate(true);
}

// Reached with anchors apart: without a parent they give the design size alone.
float DisplayObject::MeasureWidth() {
  // The result is the offset span plus the anchor spread times the parent's width. Example:
  // offsets 10 to 30, anchors 0 to 0.5 and parent width 200 give 20 + 100 = 120.
  const float span = offsetMaxX - offsetMinX;
  if (!parent) return std::trunc(g_settings.designWidth);
  return span + std::fabs(anchorMaxX - anchorMinX) * parent->GetWidth();
}

float DisplayObject::MeasureHeight() {
  const float span = offsetMaxY - offsetMinY;
  if (!parent) return std::trunc(g_settings.designHeight);
  return span + std::fabs(anchorMaxY - anchorMinY) * parent->GetHeight();
}

void DisplayObject::AddPlacement(float* x, float* y) {
  // A null pointer skips that axis.
  if (x) *x += PlacementX(*this);
  if (y) *y += PlacementY(*this);
}

void DisplayObject::SubtractPlacement(float* x, float* y) {
  float dx = 0;
  float dy = 0;
  // The placement is summed into zeroed temporaries and then taken off, so each axis is computed
  // once.
  AddPlacement(x ? &dx : nullptr, y ? &dy : nullptr);
  if (x) *x -= dx;
  if (y) *y -= dy;
}

float DisplayObject::PivotPointX() const { return PivotPoint(offsetMinX, offsetMaxX, pivotX); }
float DisplayObject::PivotPointY() const { return PivotPoint(offsetMinY, offsetMaxY, pivotY); }

void DisplayObject::SetX(float x) {
  // The span is moved whole so that its pivot point lands on x. Example: offsets 10 to 50 with
  // pivot 0.5 and SetX(100) become 80 to 120.
  if (std::fabs(x - PivotPointX()) < kPlacementTolerance) return;
  const float span = offsetMaxX - offsetMinX;
  offsetMinX = x - pivotX * span;
  offsetMaxX = offsetMinX + span;
  Invalidate(true);
}

void DisplayObject::SetY(float y) {
  if (std::fabs(y - PivotPointY()) < kPlacementTolerance) return;
  const float span = offsetMaxY - offsetMinY;
  offsetMinY = y - pivotY * span;
  offsetMaxY = offsetMinY + span;
  Invalidate(true);
}

bool DisplayObject::ResizeSpan(float& min, float& max, float pivot, float size, float tolerance) {
  // The pivot point stays fixed while the span takes the new size. Example: 10 to 50 with pivot
  // 0.25 and size 80 keep the point at 20 and become 0 to 80. Returns whether anything changed.
  if (std::fabs(size - (max - min)) < tolerance) return false;
  min = PivotPoint(min, max, pivot) - pivot * size;
  max = min + size;
  return true;
}

void DisplayObject::SetWidth(float width) {
  if (ResizeSpan(offsetMinX, offsetMaxX, pivotX, width, kPlacementTolerance)) Invalidate(true);
}

void DisplayObject::SetHeight(float height) {
  if (ResizeSpan(offsetMinY, offsetMaxY, pivotY, height, kPlacementTolerance)) Invalidate(true);
}

void DisplayObject::FitToContent(float contentWidth, float contentHeight) {
  // Bit 1 of scaleMode fits the width and bit 2 the height. Collapsing the anchors makes the size
  // come from the offsets alone. The anchor is collapsed even when the size is within the coarser
  // 0.1 tolerance, and then nothing is invalidated.
  if (!FitsToContent()) return;
  constexpr float kFitTolerance = 0.1f;
  if (scaleMode & 1) {
    anchorMaxX = anchorMinX;
    if (ResizeSpan(offsetMinX, offsetMaxX, pivotX, contentWidth, kFitTolerance)) Invalidate(true);
  }
  if (scaleMode & 2) {
    anchorMaxY = anchorMinY;
    if (ResizeSpan(offsetMinY, offsetMaxY, pivotY, contentHeight, kFitTolerance)) Invalidate(true);
  }
}

uint32_t DisplayObject::GetAnchorsPacked() const {
  // Bytes from low to high hold minX, maxX, minY and maxY. The top byte is widened before its
  // shift, so values above 127 stay within range.
  return static_cast<uint32_t>(PackAnchor(anchorMinX)) | PackAnchor(anchorMaxX) << 8 |
         PackAnchor(anchorMinY) << 16 | static_cast<uint32_t>(PackAnchor(anchorMaxY)) << 24;
}

void DisplayObject::SetAnchorsPacked(uint32_t packed) {
  // Each step is 0.01. Example: 0x00FF3200 gives minX 0, maxX 0.5, minY 2.55 and maxY 0.
  anchorMinX = static_cast<float>(packed & 0xFF) * 0.01f;
  anchorMaxX = static_cast<float>(packed >> 8 & 0xFF) * 0.01f;
  anchorMinY = static_cast<float>(packed >> 16 & 0xFF) * 0.01f;
  anchorMaxY = static_cast<float>(packed >> 24 & 0xFF) * 0.01f;
  Invalidate(true);
}

bool DisplayObject::IsDescendantOf(const DisplayObject* other) const {
  if (!other) return false;
  // The walk starts at this object, so an object counts as its own descendant.
  for (const DisplayObject* object = this; object; object = object->parent) {
    if (object == other) return true;
  }
  return false;
}

bool DisplayObject::BoundsContain(float x, float y) const {
  // Edges count as inside, and an invisible object contains nothing.
  return visible && bounds.x <= x && x <= bounds.x + bounds.width && bounds.y <= y &&
         y <= bounds.y + bounds.height;
}

Point DisplayObject::GlobalToLocal(float x, float y) const {
  const Affine inverse = Inverted(AffineOf(worldMatrix.Get()));
  return Point{inverse.a * x + inverse.c * y + inverse.tx, inverse.b * x + inverse.d * y + inverse.ty};
}

float DisplayObject::GetWorldMouseX() const {
  const Point mouse = g_game ? g_game->mousePosition : Point{};
  // The mouse position goes through the world matrix itself, not its inverse. Without a game the
  // origin is used.
  return worldMatrix->TransformX(mouse.x, mouse.y);
}

float DisplayObject::GetWorldMouseY() const {
  const Point mouse = g_game ? g_game->mousePosition : Point{};
  return worldMatrix->TransformY(mouse.x, mouse.y);
}

namespace {

// The slot of a skeletal parent that the link word names, or null.
const Slot* LinkedSlot(const DisplayObjectContainer* parent, int32_t slotLink) {
  const Skeleton* skeleton = parent ? parent->GetSkeleton() : nullptr;
  // The index is the link word shifted right by one. An unlinked word of -1 shifts to -1 and is
  // rejected.
  const int32_t index = slotLink >> 1;
  if (!skeleton || !skeleton->slots || index < 0 || index >= skeleton->slotCount) return nullptr;
  return &skeleton->slots[index];
}

}  // namespace

void DisplayObject::GetInverseWorldMatrix(Matrix& matrix) const {
  // Without a parent the matrix is left as given.
  if (!parent) return;
  if (!parent->GetSkeleton()) {
    const Matrix& parentWorld = *parent->worldMatrix.Get();
    StoreAffine(Inverted(AffineOf(&parentWorld)), &matrix);
    matrix.flipX = parentWorld.flipX;
    matrix.flipY = parentWorld.flipY;
    matrix.flag = parentWorld.flag;
    return;
  }
  // Linked to a slot: its bone's transform; otherwise the matrix as given.
  if (const Slot* slot = LinkedSlot(parent, slotLink); slot && slot->bone) {
    const Bone& bone = *slot->bone;
    matrix.SetValues(bone.a, bone.c, -bone.b, -bone.d, bone.worldX, bone.worldY);
  }
  // Inverted in place: AffineOf copies the values before StoreAffine writes them back. Without a
  // linked bone, the caller's matrix is inverted.
  StoreAffine(Inverted(AffineOf(&matrix)), &matrix);
}

const char* DisplayObject::GetBoneName() const {
  const Slot* slot = LinkedSlot(parent, slotLink);
  // Any missing slot, slot data or name reads as "_root".
  if (!slot || !slot->data || !slot->data->name) return "_root";
  return slot->data->name;
}

void DisplayObject::SetBoneName(const char* boneName) {
  // "_root", a null name, no parent or an unknown bone all leave the link at -1. A found slot
  // stores its index doubled, which keeps the low bit clear.
  slotLink = -1;
  if (boneName && std::strcmp(boneName, "_root") != 0 && parent) {
    const int index = FindSlotIndex(parent->GetSkeleton(), boneName);
    if (index >= 0) slotLink = index * 2;
  }
  // Only this object's bits are set; ancestors are not marked.
  dirty = kDirtyAll;
}

}  // namespace GCore
