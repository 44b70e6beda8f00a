// Placement, transforms, colours, render state, copies and slot links of
// display objects.
#include <climits>
#include <cmath>

#include "DisplayFixture.h"
#include "display/DisplayObjectContainer.h"
#include "spine/SpineRecords.h"

namespace {

using GCore::DisplayObject;
using GCore::DisplayObjectContainer;

using DisplayObjectTest = DisplayFixture;

// Each case lays out the x axis of a fresh child. With a parent, the child's span is measured in
// the parent's box and tx is the child's pivot point minus the parent's pivot point, 100. For
// example, the default child spans 100..200, so its pivot is at 150 and tx = 150 - 100 = 50. With
// pivot 0 and offsets 10..30, the span is 10..30, so tx = 10 - 100 = -90.
TEST_F(DisplayObjectTest, PlacementAndAnchors) {
  struct Case {
    const char* what;
    bool withParent;
    float anchorMin, anchorMax, pivot, offsetMin, offsetMax;
    float width, tx;
  } cases[] = {
      // Parent: 200 wide, pivot 0.5; no parent: logical width 800, design width 800.7.
      {"default child", true, 0.5f, 0.5f, 0.5f, 0, 100, 100, 50},
      {"stretched anchors", true, 0, 1, 0.5f, 0, 0, 200, 100 - 100},
      {"stretched with offsets", true, 0, 1, 0.5f, -10, 10, 220, 110 - 100 - 10},
      {"pivot 0 at the left edge", true, 0, 0, 0, 10, 30, 20, 0 - 100 + 10},
      {"no parent", false, 0.5f, 0.5f, 0.5f, 0, 100, 100, 50 + 400},
      {"stretched, no parent", false, 0, 1, 0.5f, 5, 50, 800, 400 + 5},
  };
  // The design width is set just off 800, so an expected width of exactly 800 without a parent
  // shows the logical width is used. In "stretched, no parent" the width stays 800 despite
  // offsetMax 50, and offsetMin 5 shifts the pivot from 400 to 405.
  GCore::g_settings.designWidth = 800.7f;
  auto* parent = Make<DisplayObjectContainer>();
  // Default anchors and pivot with offsets 0..200 by 0..100 make the parent a 200 by 100 box whose
  // pivot point is 100 across and 50 down.
  parent->offsetMinX = 0, parent->offsetMaxX = 200;
  parent->offsetMinY = 0, parent->offsetMaxY = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* child = Make<DisplayObject>();
    // Cases without a parent leave the child unattached, so it is placed in the logical screen
    // space instead.
    if (c.withParent) parent->AddChild(child, 0);
    child->anchorMinX = c.anchorMin, child->anchorMaxX = c.anchorMax;
    child->pivotX = c.pivot;
    child->offsetMinX = c.offsetMin, child->offsetMaxX = c.offsetMax;
    // Marks the transform dirty so that UpdateWorldTransform recomputes localMatrix from the
    // changed anchors, pivot and offsets.
    child->Invalidate(true);
    child->UpdateWorldTransform();
    EXPECT_FLOAT_EQ(child->GetWidth(), c.width);
    EXPECT_FLOAT_EQ(child->localMatrix.tx, c.tx);
    EXPECT_FLOAT_EQ(child->GetHeight(), 100) << "the y axis keeps its defaults";
    if (c.withParent) {
      EXPECT_FLOAT_EQ(child->localMatrix.ty, 50) << "50 + (0.5 * 100 - 0.5 * 100)";
    }
  }
}

TEST_F(DisplayObjectTest, WorldMatrixChainsThroughTheAncestors) {
  auto* root = Make<DisplayObjectContainer>();
  auto* middle = Make<DisplayObjectContainer>();
  auto* leaf = Make<DisplayObject>();
  root->AddChild(middle, 0);
  middle->AddChild(leaf, 0);
  // The zero translations given here are replaced by layout placement, as the expected world tx of
  // 450 shows. Only the a, b, c, d parts survive: root is a scale of 2, and middle is a = 0, b =
  // 1, c = -1, d = 0.
  root->localMatrix.SetValues(2, 0, 0, 2, 0, 0);
  middle->localMatrix.SetValues(0, 1, -1, 0, 0, 0);  // a quarter turn
  leaf->UpdateWorldTransform();

  // root at (450, 350) scaled by 2; middle at (50, 50) in it; leaf at (50, 50) in middle.
  const GCore::Matrix& world = *leaf->worldMatrix.Get();
  // The linear part is root times middle, 2 * (0, 1, -1, 0). For the translation, middle's (50,
  // 50) scaled by 2 gives (550, 450). The leaf's (50, 50) mapped by x' = a*x + c*y, y' = b*x + d*y
  // adds (-100, 100), giving (450, 550).
  EXPECT_FLOAT_EQ(world.a, 0);
  EXPECT_FLOAT_EQ(world.b, 2);
  EXPECT_FLOAT_EQ(world.c, -2);
  EXPECT_FLOAT_EQ(world.d, 0);
  EXPECT_FLOAT_EQ(world.tx, 450);
  EXPECT_FLOAT_EQ(world.ty, 550);
  // The world matrix sends local (1, 0) to (a, b) = (0, 2) past the origin, that is to (450, 552),
  // so its inverse must bring that point back to (1, 0).
  const GCore::Point local = leaf->GlobalToLocal(450, 552);
  EXPECT_NEAR(local.x, 1, 1e-5);
  EXPECT_NEAR(local.y, 0, 1e-5);

  // Moving the root reaches the leaf through the dirty bits: its pivot point
  // goes from 50 to 500 past the anchor, so the root from 450 to 900, and the
  // leaf sits at the root's position.
  root->SetX(500);
  EXPECT_TRUE(leaf->dirty & GCore::kDirtyTransform);
  leaf->UpdateWorldTransform();
  // The leaf's x still equals the root's because middle's offset of 2*50 and the leaf's offset of
  // -2*50 cancel: 900 + 100 - 100.
  EXPECT_FLOAT_EQ(root->worldMatrix->tx, 900);
  EXPECT_FLOAT_EQ(leaf->worldMatrix->tx, 900);
}

TEST_F(DisplayObjectTest, InvalidateMarksBoundsUpToButNotIncludingTheTop) {
  auto* root = Make<DisplayObjectContainer>();
  auto* middle = Make<DisplayObjectContainer>();
  auto* leaf = Make<DisplayObject>();
  root->AddChild(middle, 0);
  middle->AddChild(leaf, 0);
  // Clears the flags left by construction and AddChild on root and middle. The null entry shows
  // the loop skips a missing object.
  for (DisplayObject* o : {root, middle, static_cast<DisplayObjectContainer*>(nullptr)}) {
    if (o) o->dirty = 0;
  }
  leaf->dirty = 0;
  leaf->Invalidate(true);
  // Invalidate(true) gives the object itself both flags and passes only the bounds flag upward. It
  // stops below the topmost ancestor, so root stays clean.
  EXPECT_EQ(leaf->dirty, GCore::kDirtyTransform | GCore::kDirtyBounds);
  EXPECT_EQ(middle->dirty, GCore::kDirtyBounds);
  EXPECT_EQ(root->dirty, 0);
  leaf->dirty = 0;
  leaf->Invalidate(false);
  EXPECT_EQ(leaf->dirty, GCore::kDirtyColour);
}

// The world alpha is the product of the two alphas over 255. For example, 100 * 200 / 255 = 78.4,
// and 78 is expected; 128 * 255 / 255 stays 128. Red is set only on the child, and its 10 comes
// through unchanged.
TEST_F(DisplayObjectTest, WorldColourScalesByTheParent) {
  const struct {
    int parentAlpha, ownAlpha, world;
  } cases[] = {{128, 255, 128}, {255, 255, 255}, {100, 200, 78}, {0, 255, 0}};
  for (const auto& c : cases) {
    auto* parent = Make<DisplayObjectContainer>();
    auto* child = Make<DisplayObject>();
    parent->AddChild(child, 0);
    parent->localColor.a = c.parentAlpha;
    child->localColor.a = c.ownAlpha;
    child->localColor.r = 10;
    child->UpdateWorldTransform();
    EXPECT_EQ(child->worldColor.a, c.world) << c.parentAlpha << " x " << c.ownAlpha;
    EXPECT_EQ(child->worldColor.r, 10);
  }
}

// A plain quad packs its world colour's multipliers straight into bytes; the
// bytes must be those its floats would give, out-of-range multipliers too.
TEST(ColourMultipliers, PackAsTheirFloatsDo) {
  // The values run from INT32_MIN through negatives, the byte range and past it to INT32_MAX, so
  // both clamps of ChannelByte are exercised.
  const int32_t values[] = {INT32_MIN, -256, -1, 0, 1, 2, 51, 127, 128, 200, 254, 255, 256, 1000, INT32_MAX};
  for (const int32_t value : values) {
    SCOPED_TRACE(value);
    // Each channel is derived from the value so that the four differ. g uses C++ remainder, which
    // keeps the sign: -1 gives 255 - (-1) = 256, and -256 gives 255. b halves the value, and a
    // stays 128.
    const GCore::ColorTransform colour{value, 255 - value % 256, value / 2, 128};
    float floats[4];
    GCore::ChannelFloats(colour, floats);
    EXPECT_EQ(GCore::PackMultipliers(colour), GCore::PackColour(floats));
  }
}

TEST_F(DisplayObjectTest, MovingResizingAndFitting) {
  auto* object = Make<DisplayObject>();
  object->dirty = 0;
  // The default offsets 0..100 with pivot 0.5 put the pivot point at 50, so this move is below the
  // 1e-5 tolerance.
  object->SetX(50.000004f);  // the pivot point is at 50 already
  EXPECT_EQ(object->dirty, 0) << "within 1e-5: nothing";
  // Moving the pivot point from 50 to 10 shifts both offsets by -40, which keeps the width at 100.
  object->SetX(10);
  EXPECT_FLOAT_EQ(object->offsetMinX, -40);
  EXPECT_FLOAT_EQ(object->offsetMaxX, 60);
  EXPECT_TRUE(object->dirty & GCore::kDirtyTransform);

  object->SetHeight(40);
  EXPECT_FLOAT_EQ(object->offsetMinY, 30) << "around the pivot point 50";
  EXPECT_FLOAT_EQ(object->offsetMaxY, 70);

  object->anchorMaxX = 0.9f;
  object->scaleMode = 1;
  // With scaleMode 1 only the width is fitted: 100.05 differs from the current 100 by less than
  // 0.1, so the offsets stay as they are.
  object->FitToContent(100.05f, 10);
  EXPECT_FLOAT_EQ(object->anchorMaxX, object->anchorMinX) << "anchors made equal anyway";
  EXPECT_FLOAT_EQ(object->offsetMinX, -40) << "within 0.1: offsets kept";
  EXPECT_FLOAT_EQ(object->offsetMaxY, 70) << "bit 1 clear: y untouched";
  // A width of 20 is laid around the pivot point 10: 10 - 0.5*20 = 0 to 10 + 0.5*20 = 20.
  object->FitToContent(20, 10);
  EXPECT_FLOAT_EQ(object->offsetMinX, 0);
  EXPECT_FLOAT_EQ(object->offsetMaxX, 20);
  object->scaleMode = 4 | 2;
  object->FitToContent(30, 30);
  EXPECT_FLOAT_EQ(object->offsetMaxY, 70) << "a scale mode of 4 or more fits nothing";

  object->anchorMinX = 0.5f, object->anchorMaxX = 1, object->anchorMinY = 0, object->anchorMaxY = 0.25f;
  // Each anchor is packed as a percentage in one byte, from the low byte up in the order minX,
  // maxX, minY, maxY. SetAnchorsPacked reverses this: 0x32 = 50 gives 0.5.
  EXPECT_EQ(object->GetAnchorsPacked(), 50u | 100u << 8 | 0u << 16 | 25u << 24);
  object->SetAnchorsPacked(0x32323232);
  EXPECT_FLOAT_EQ(object->anchorMaxY, 0.5f);
}

// The fixture's renderer records each state call, so the expected list fixes both the values
// handed over and their order.
TEST_F(DisplayObjectTest, DrawHandsTheRenderStateOverInOrder) {
  auto* object = Make<DisplayObject>();
  object->shaderId = 3;
  object->tintMode = 1;
  object->blendMode = 2;
  object->textureFilter = 0;
  object->Draw();
  EXPECT_EQ(renderer.calls, (std::vector<std::string>{"shader 3", "tint 1", "blend 2", "filter 0"}));
  EXPECT_EQ(object->dirty, GCore::kDirtyBounds) << "transform and colour brought up to date";
}

// The source is placed under a parent and updated so that its parent link and world matrix hold
// values; the test then checks the copy leaves them out.
TEST_F(DisplayObjectTest, CopyTakesTheStateButNotTheWorld) {
  auto* parent = Make<DisplayObjectContainer>();
  auto* source = Make<DisplayObject>(nullptr, "hero");
  parent->AddChild(source, 0);
  source->tag = 7, source->data = 9, source->mask = 3, source->depth = -2, source->group = 4;
  source->anchorMinX = 0.1f, source->offsetMaxY = 33, source->pivotX = 0.25f;
  source->localMatrix.SetValues(2, 0, 0, 3, 0, 0);
  source->localMatrix.flipX = true;
  source->localColor.g = 12;
  source->mediaId = 0x50000010;
  source->actionIndex = 2;
  source->frameStart = 99;
  source->UpdateWorldTransform();

  auto* copy = Make<DisplayObject>();
  copy->CopyFrom(source);
  EXPECT_EQ(copy->name, "hero");
  EXPECT_EQ(copy->tag, 7);
  EXPECT_EQ(copy->data, 9);
  EXPECT_EQ(copy->mask, 3);
  EXPECT_EQ(copy->depth, -2);
  EXPECT_EQ(copy->group, 4);
  EXPECT_FLOAT_EQ(copy->anchorMinX, 0.1f);
  EXPECT_FLOAT_EQ(copy->offsetMaxY, 33);
  EXPECT_FLOAT_EQ(copy->pivotX, 0.25f);
  EXPECT_FLOAT_EQ(copy->localMatrix.d, 3);
  EXPECT_TRUE(copy->localMatrix.flipX);
  EXPECT_NE(&copy->localMatrix, &source->localMatrix) << "contents, not the matrix";
  EXPECT_EQ(copy->localColor.g, 12);
  EXPECT_EQ(copy->mediaId, 0x50000010u);
  EXPECT_EQ(copy->actionIndex, 2);
  EXPECT_EQ(copy->frameStart, 0u) << "media timing is not copied";
  EXPECT_EQ(copy->parent, nullptr);
  // A copy starts with every dirty flag set, so its transform and colour are rebuilt on the next
  // update.
  EXPECT_EQ(copy->dirty, GCore::kDirtyAll);
  EXPECT_FLOAT_EQ(copy->worldMatrix->tx, 0) << "the world matrix is not copied";
}

// A container with a skeleton, standing in for the skeletal display object.
class SkeletalParent : public DisplayObjectContainer {
 public:
  // Each class has its own ClassInfo, whose second field names the base class's info,
  // DisplayObjectContainer here.
  static const GCore::ClassInfo classInfo;
  using DisplayObjectContainer::DisplayObjectContainer;
  const GCore::ClassInfo* GetClassInfo() const override { return &classInfo; }
  // Overriding GetSkeleton is what lets a child's bone name and inverse world matrix come from
  // this skeleton's slots.
  const GCore::Skeleton* GetSkeleton() const override { return &skeleton; }
  GCore::Skeleton skeleton;
};
const GCore::ClassInfo SkeletalParent::classInfo = {"SkeletalParent",
                                                    &DisplayObjectContainer::classInfo};

TEST_F(DisplayObjectTest, SlotLinksOfASkeletalParent) {
  auto* plain = Make<DisplayObject>();
  EXPECT_STREQ(plain->GetBoneName(), "_root") << "no parent";
  plain->SetBoneName("arm");
  EXPECT_EQ(plain->slotLink, -1);

  GCore::SlotData arm{0, "arm"}, leg{1, "leg"};
  GCore::Bone bones[2];
  bones[1].a = 2, bones[1].b = 0, bones[1].c = 0, bones[1].d = 2;
  bones[1].worldX = 10, bones[1].worldY = 20;
  GCore::Slot slots[2];
  slots[0].data = &arm, slots[0].bone = &bones[0];
  slots[1].data = &leg, slots[1].bone = &bones[1];

  // Registers a metatable for the new class before the first instance is made, with index and
  // newindex handlers that push nothing.
  GCore::NewClassMetatable(L, &SkeletalParent::classInfo, [](lua_State*) { return 0; },
                           [](lua_State*) { return 0; });
  lua_pop(L, 1);
  auto* parent = Make<SkeletalParent>();
  parent->skeleton.slotCount = 2;
  parent->skeleton.slots = slots;
  auto* child = Make<DisplayObject>();
  parent->AddChild(child, 0);

  EXPECT_STREQ(child->GetBoneName(), "arm") << "the link word starts at 0: slot 0";
  child->dirty = 0;
  child->SetBoneName("leg");
  // The second slot, "leg", is stored as 2; the value -1 stands for no link. Changing the link
  // sets every dirty flag.
  EXPECT_EQ(child->slotLink, 2);
  EXPECT_EQ(child->dirty, GCore::kDirtyAll);
  EXPECT_STREQ(child->GetBoneName(), "leg");

  GCore::Matrix* inverse = GCore::NewMatrix(L);
  // The inverse of (2, 0, 0, -2, 10, 20) has a = 1/2 and d = -1/2. tx = -10 * 0.5 = -5 and ty =
  // -20 * -0.5 = 10.
  child->GetInverseWorldMatrix(*inverse);
  // The bone's (a, c, -b, -d, x, y) = (2, 0, 0, -2, 10, 20), inverted.
  EXPECT_FLOAT_EQ(inverse->a, 0.5f);
  EXPECT_FLOAT_EQ(inverse->d, -0.5f);
  EXPECT_FLOAT_EQ(inverse->tx, -5);
  EXPECT_FLOAT_EQ(inverse->ty, 10);

  // A name no slot carries clears the link, and so does "_root", even right after a valid link.
  child->SetBoneName("tail");
  EXPECT_EQ(child->slotLink, -1);
  EXPECT_STREQ(child->GetBoneName(), "_root");
  child->SetBoneName("leg");
  child->SetBoneName("_root");
  EXPECT_EQ(child->slotLink, -1);
  // Detaches the skeleton from the local bone and slot arrays, which go out of scope when the test
  // returns while the parent may live on.
  parent->skeleton.slots = nullptr;
  parent->skeleton.slotCount = 0;
}

TEST_F(DisplayObjectTest, InverseOfAPlainParentsWorldMatrix) {
  auto* parent = Make<DisplayObjectContainer>();
  auto* child = Make<DisplayObject>();
  parent->AddChild(child, 0);
  parent->worldMatrix->SetValues(2, 0, 0, 4, 10, 20);
  parent->worldMatrix->flipY = true;
  GCore::Matrix* inverse = GCore::NewMatrix(L);
  child->GetInverseWorldMatrix(*inverse);
  // Inverting scale (2, 4) with translation (10, 20) gives (0.5, 0.25) and translation (-10/2,
  // -20/4) = (-5, -5).
  EXPECT_FLOAT_EQ(inverse->a, 0.5f);
  EXPECT_FLOAT_EQ(inverse->d, 0.25f);
  EXPECT_FLOAT_EQ(inverse->tx, -5);
  EXPECT_FLOAT_EQ(inverse->ty, -5);
  EXPECT_TRUE(inverse->flipY) << "the flags come along";

  // The parent has no parent of its own, so GetInverseWorldMatrix leaves this fresh matrix as it
  // was created.
  GCore::Matrix* untouched = GCore::NewMatrix(L);
  parent->GetInverseWorldMatrix(*untouched);
  EXPECT_FLOAT_EQ(untouched->a, 1) << "no parent: nothing happens";
}

}  // namespace
