// The stage: per-frame updates of its entities, "close" on leaving, fitting
// to the design or window size, collision groups with "collide", and its
// release.
#include "DisplayFixture.h"
#include "display/Entity.h"

namespace {

using GCore::AirBox;
using GCore::DisplayObject;
using GCore::Entity;

// A drawable stand-in that adds its boxes to the stage's groups while it draws.
class Boxer : public Entity {
 public:
  static const GCore::ClassInfo classInfo;
  using Entity::Entity;
  const GCore::ClassInfo* GetClassInfo() const override { return &classInfo; }
  // Boxes are handed to the stage during drawing, so a stage rebuilds its collision groups from
  // whatever is drawn in each frame. Group 0 or below takes no part.
  void Draw() override {
    Entity::Draw();
    if (group > 0) {
      if (GCore::Stage* current = GCore::CurrentStage()) current->AddCollisionBoxes(this, boxes);
    }
  }
  std::vector<AirBox> boxes;
};
const GCore::ClassInfo Boxer::classInfo = {"Boxer", &Entity::classInfo};

class StageTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    // Boxer needs a metatable of its own for scripts to read and write its fields. The index
    // handler returns whatever IndexOwnKey pushed, or nothing when that count is negative.
    GCore::NewClassMetatable(
        L, &Boxer::classInfo,
        [](lua_State* S) {
          Entity* self = GCore::ToObject<Entity>(S, 1);
          const int n = self ? Entity::IndexOwnKey(S, self) : 0;
          return n < 0 ? 0 : n;
        },
        [](lua_State* S) {
          if (Entity* self = GCore::ToObject<Entity>(S, 1)) Entity::NewIndexOwnKey(S, self);
          return 0;
        });
    lua_pop(L, 1);
    SetGlobal("stage", stage);
    // Collider builds a table whose metatable carries a collide function. The function logs the
    // listener's tag, both boxers' names, the kind and the overlap as x1, x2, y1, y2.
    Run(R"lua(
      names = {}
      function Collider(tag)
        return setmetatable({}, { collide = function(self, a, b, kind, x1, x2, y1, y2)
          log[#log + 1] = string.format('%s:%s>%s:%d:%g,%g,%g,%g',
                                        tag, names[a], names[b], kind, x1, x2, y1, y2)
        end })
      end)lua");
  }

  // A boxer on the stage at the origin, scaled by `scale`, telling its
  // collisions under its own name.
  Boxer* Place(const char* boxerName, int8_t boxGroup, std::vector<AirBox> boxes,
               float scale = 1, GCore::DisplayObjectContainer* into = nullptr) {
    Boxer* boxer = Make<Boxer>(boxerName, boxerName);
    (into ? into : stage)->AddChild(boxer, 0);
    // Zero pivots and anchors put the boxer's origin at the container's origin. The scale then
    // applies to the boxer's space, in which its collisions are reported.
    boxer->pivotX = boxer->pivotY = 0;
    boxer->anchorMinX = boxer->anchorMaxX = boxer->anchorMinY = boxer->anchorMaxY = 0;
    boxer->offsetMinX = boxer->offsetMinY = 0;
    boxer->localMatrix.SetValues(scale, 0, 0, scale, 0, 0);
    boxer->Invalidate(true);
    boxer->group = boxGroup;
    boxer->boxes = std::move(boxes);
    // Makes the boxer's name known to the collide log and gives it a collider under the key c_col.
    Run(std::string("names[") + boxerName + "] = '" + boxerName + "'\n" + boxerName +
        ".c_col = Collider('" + boxerName + "')");
    return boxer;
  }

  // One rendered frame draws every boxer, which fills the groups and sends the collisions. The
  // frame's log is returned and cleared.
  std::string Frame() {
    renderer.RenderFrame(nullptr);
    return TakeLog();
  }
};

AirBox Box(uint8_t type, float left, float bottom, float right, float top) {
  return AirBox{type, left, bottom, right, top};
}

TEST_F(StageTest, EachOverlappingPairIsToldOnceAFrame) {
  // As given, the boxes overlap in x 10..20 and y 20..30. A reports this in its scale-2 space,
  // halved to 5..10 by 10..15, and B reports it unchanged.
  Place("A", 1, {Box(2, 10, 20, 30, 40)}, 2);
  Place("B", 1, {Box(2, 0, 0, 20, 30)});
  // The overlap 10..20 by 20..30, in each side's own space: A is scaled by 2.
  const std::string told = "A:A>B:2:5,10,10,15 B:B>A:2:10,20,20,30";
  EXPECT_EQ(Frame(), told);
  EXPECT_EQ(Frame(), told) << "again next frame, and once";
  ASSERT_EQ(stage->groups.size(), 1u);
  EXPECT_EQ(stage->groups[0].entries.size(), 2u);
}

TEST_F(StageTest, HittingAndBeingHitAreToldApart) {
  // In each pair, the boxer whose box is type 1 is told kind 1 first, and the type-2 side is then
  // told kind 0. The order of the two pairs follows which of A's boxes is hit.
  Place("A", 1, {Box(1, 0, 0, 10, 10), Box(2, 100, 100, 110, 110)});
  Place("B", 1, {Box(2, 5, 5, 15, 15), Box(1, 105, 105, 115, 115)});
  EXPECT_EQ(Frame(),
            "A:A>B:1:5,10,5,10 B:B>A:0:5,10,5,10 B:B>A:1:105,110,105,110 A:A>B:0:105,110,105,110");
}

TEST_F(StageTest, WhatNeverCollides) {
  const struct {
    const char* what;
    int8_t groupB;
    std::vector<AirBox> boxesB;
  } cases[] = {
      {"touching edges", 1, {Box(2, 10, 0, 20, 10)}},
      {"another group", 2, {Box(2, 0, 0, 10, 10)}},
      {"no group", 0, {Box(2, 0, 0, 10, 10)}},
      {"two type-1 boxes", 1, {Box(1, 0, 0, 10, 10)}},
  };
  for (const auto& c : cases) {
    Place("A", 1, {Box(1, 0, 0, 10, 10)});
    Place("B", c.groupB, c.boxesB);
    EXPECT_EQ(Frame(), "") << c.what;
    // Clears the stage and the log so that each case starts with only its own A and B.
    stage->RemoveAllChildren();
    TakeLog();
  }
  Place("A", 3, {Box(2, 0, 0, 10, 10)});
  EXPECT_EQ(Frame(), "") << "a group of one";
}

TEST_F(StageTest, AncestorEntitiesHearTheCollisionToo) {
  auto* holder = Make<Entity>("holder");
  stage->AddChild(holder, 0);
  Run("holder.c_col = Collider('holder'); stage.c_col = Collider('stage')");
  // A sits inside the holder entity, so the holder's collider is told of A's collision as well.
  Place("A", 1, {Box(2, 0, 0, 10, 10)}, 1, holder);
  Place("B", 1, {Box(2, 5, 5, 15, 15)});
  const std::string log = Frame();
  EXPECT_NE(log.find("holder:A>B:2:"), std::string::npos) << log;
  EXPECT_EQ(log.find("stage:"), std::string::npos) << "the stage itself is not told";
}

TEST_F(StageTest, UpdatesReachEntitiesOnly) {
  Run("t = {}");
  auto* plain = Make<DisplayObject>("plain");
  auto* entity = Make<Entity>("entity");
  auto* hidden = Make<Entity>("hidden");
  auto* inner = Make<Entity>("inner");
  hidden->AddChild(inner, 0);
  hidden->visible = false;
  stage->AddChild(plain, 0);
  stage->AddChild(entity, 0);
  stage->AddChild(hidden, 0);
  const std::pair<DisplayObject*, const char*> tracks[] = {{plain, "a"}, {entity, "b"}, {inner, "c"}};
  for (const auto& [object, field] : tracks) {
    // Pushes the three arguments AddKeyTrack reads from the Lua stack: the table and field to
    // animate, 2, and a key list. The stack is emptied after each call.
    const std::string arguments = std::string("return {t, '") + field + "'}, 2, {0, 0, 0, 1000, 100, 0}";
    ASSERT_EQ(luaL_dostring(L, arguments.c_str()), LUA_OK);
    object->AddKeyTrack(L);
    lua_settop(L, 0);
  }
  Run("entity.c_r = Recorder('entity'); hidden.c_r = Recorder('hidden'); inner.c_r = Recorder('inner')");
  TakeLog();
  // Only the visible flag of an entity below the stage stops its key tracks; the stage's own flag
  // is ignored.
  stage->visible = false;  // the stage's visibility does not gate its children

  game->Update(100);
  // The hidden entity and its child are still sent update, yet t.c stays nil, so tracks below an
  // invisible entity do not advance.
  EXPECT_EQ(TakeLog(), "entity:update hidden:update inner:update");
  EXPECT_EQ(Eval("t.a"), "nil") << "a plain object on the stage is never updated";
  EXPECT_EQ(Eval("t.b"), "10.0");
  EXPECT_EQ(Eval("t.c"), "nil") << "below an invisible entity, tracks stand still";
}

TEST_F(StageTest, LeavingTheStageOneByOneSendsClose) {
  auto* a = Make<Entity>("a");
  auto* b = Make<Entity>("b");
  auto* c = Make<Entity>("c");
  auto* inner = Make<Entity>("inner");
  a->AddChild(inner, 0);
  for (Entity* e : {a, b, c}) stage->AddChild(e, 0);
  Run("a.c_r = Recorder('a'); b.c_r = Recorder('b'); c.c_r = Recorder('c'); inner.c_r = Recorder('inner')");
  TakeLog();

  stage->RemoveChild(a);
  EXPECT_EQ(TakeLog(), "a:onRemove a:close inner:close");
  // With a gone, b is now the first child, so clearing index 1 removes b.
  Run("stage[1] = nil");
  EXPECT_EQ(TakeLog(), "b:onRemove b:close") << "through the entity key";
  a->AddChild(c, 0);
  // Adding c to a takes it off the stage first, which counts as leaving it.
  EXPECT_EQ(TakeLog(), "c:onRemove c:close") << "moved elsewhere";
  stage->AddChild(b, 0);
  TakeLog();
  stage->RemoveAllChildren();
  // RemoveAllChildren sends only onRemove, unlike a single removal.
  EXPECT_EQ(TakeLog(), "b:onRemove") << "all at once: no close";
}

TEST_F(StageTest, AStageWithEqualAnchorsKeepsTheStageSize) {
  // Equal anchors make an object's size its span: a stage's stays the design
  // size (or the window's), whatever its anchors and offsets say.
  stage->anchorMinX = stage->anchorMaxX = 0.5f;
  stage->anchorMinY = stage->anchorMaxY = 0.5f;
  stage->offsetMaxX = 10;
  stage->offsetMaxY = 20;
  EXPECT_FLOAT_EQ(stage->GetWidth(), 800);
  EXPECT_FLOAT_EQ(stage->GetHeight(), 600);
  // With size mode 1, the stage's size follows the window: a 1600 by 600 window gives a 1600 wide
  // stage.
  GCore::g_settings.sizeMode = 1;
  renderer.Resize(1600, 600);
  EXPECT_FLOAT_EQ(stage->GetWidth(), 1600) << "the logical size";
  EXPECT_FLOAT_EQ(stage->GetHeight(), 600);
}

TEST_F(StageTest, EntitiesAreFittedToTheStage) {
  auto* letterboxed = Make<Entity>();
  stage->AddChild(letterboxed, 0);
  // An entity added to the stage is given the stage's size around its pivot point 50: 50 - 400 =
  // -350 to 50 + 400 = 450 across, and 50 - 300 = -250 to 350 down.
  EXPECT_FLOAT_EQ(letterboxed->offsetMinX, -350) << "800 wide around the pivot point 50";
  EXPECT_FLOAT_EQ(letterboxed->offsetMaxX, 450);
  EXPECT_FLOAT_EQ(letterboxed->offsetMinY, -250);
  EXPECT_FLOAT_EQ(letterboxed->offsetMaxY, 350);
  EXPECT_FLOAT_EQ(stage->GetWidth(), 800);

  GCore::g_settings.sizeMode = 1;
  renderer.Resize(1600, 600);
  EXPECT_FLOAT_EQ(stage->GetWidth(), 1600);
  EXPECT_FLOAT_EQ(letterboxed->anchorMinX, 0.5f) << "re-centred by the resize";
  // After the resize the fitted entity spans the 1600 width around anchor 0.5, from -800 to 800.
  EXPECT_FLOAT_EQ(letterboxed->offsetMinX, -800);
  EXPECT_FLOAT_EQ(letterboxed->offsetMaxX, 800);
  EXPECT_FLOAT_EQ(letterboxed->offsetMinY, -300);

  auto* expanded = Make<Entity>();
  stage->AddChild(expanded, 0);
  EXPECT_FLOAT_EQ(expanded->offsetMaxX - expanded->offsetMinX, 1600);

  // Size mode 2 leaves a new entity with its default offsets, 0..100.
  GCore::g_settings.sizeMode = 2;
  auto* untouched = Make<Entity>();
  stage->AddChild(untouched, 0);
  EXPECT_FLOAT_EQ(untouched->offsetMaxX, 100) << "other modes fit nothing";
}

TEST_F(StageTest, TheLastReleaseDestroysTheStageAtOnce) {
  GCore::Stage* other = GCore::NewDisplayObject<GCore::Stage>(L);
  // The stage is retained so that the later Drop is its last release.
  other->Retain();
  SetGlobal("other", other);
  auto* child = Make<Entity>();
  other->AddChild(child, 0);
  EXPECT_EQ(child->parent, other);
  // Dropping the last reference destroys the stage at once. It detaches its children, and the Lua
  // global no longer resolves to a Stage.
  GCore::Drop(other);
  EXPECT_EQ(child->parent, nullptr) << "destroyed, not left to the collector";
  lua_getglobal(L, "other");
  EXPECT_EQ(GCore::ToObject<GCore::Stage>(L, -1), nullptr);
  lua_pop(L, 1);
}

}  // namespace
