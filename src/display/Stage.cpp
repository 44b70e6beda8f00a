/*
 * Sets up a project's root stage and keeps its entity children sized to it. Stage size and child
 * fitting both use the renderer's logical size or the design size, according to
 * g_settings.sizeMode. An added entity is fitted at once, and FitChildrenToStage recentres and
 * refits all entity children after a resize. Update drives each active entity child and its
 * "update" components, and a removed entity gets "close". The free functions find the current
 * project's stage, drive one object's update and draw or every stage's render, and refit every
 * project's stage.
 */
#include "display/Stage.h"

#include <new>

#include "core/GameIF.h"
#include "core/GameSettings.h"
#include "core/LuaManager.h"
#include "render/Renderer.h"

namespace GCore {

namespace {

constexpr float kFitTolerance = 1e-5f;

// Without a renderer, the logical size falls back to the design size.
float LogicalWidth() { return g_renderer ? g_renderer->logicalWidth : g_settings.designWidth; }
float LogicalHeight() { return g_renderer ? g_renderer->logicalHeight : g_settings.designHeight; }

Entity* AsEntity(DisplayObject* object) {
  return static_cast<Entity*>(CastToClass(&Entity::classInfo, object));
}

void FitSpans(DisplayObject& object, float width, float height) {
  const bool x = DisplayObject::ResizeSpan(object.offsetMinX, object.offsetMaxX, object.pivotX,
                                           width, kFitTolerance);
  const bool y = DisplayObject::ResizeSpan(object.offsetMinY, object.offsetMaxY, object.pivotY,
                                           height, kFitTolerance);
  // The object is invalidated only when either axis actually changed beyond the tolerance.
  if (x || y) object.Invalidate(true);
}

}  // namespace

const ClassInfo Stage::classInfo = {"Stage", &Entity::classInfo};

Stage::Stage(lua_State* L) : Entity(L) {
  mouseEnabled = true;
  offsetMinX = offsetMinY = offsetMaxX = offsetMaxY = 0;
  pivotX = pivotY = 0;
  anchorMinX = anchorMinY = 0;
  // With anchors at 0 and 1 and zero offsets, the stage spans its whole parent.
  anchorMaxX = anchorMaxY = 1;
  measuredAlways_ = true;
}

void Stage::Release() {
  lua_State* L = state;
  // The state and the ref are read before the destructor runs, and the unref comes last, so the
  // userdata stays pinned until the object is gone.
  const int32_t pin = ref;
  RefObject* self = this;
  self->~RefObject();
  new (self) RefObject();
  if (pin > 0 && L) luaL_unref(L, LUA_REGISTRYINDEX, pin);
}

// Size mode 1 follows the logical size; any other mode gives the design size.
float Stage::MeasureWidth() { return g_settings.sizeMode == 1 ? LogicalWidth() : g_settings.designWidth; }

float Stage::MeasureHeight() {
  return g_settings.sizeMode == 1 ? LogicalHeight() : g_settings.designHeight;
}

void Stage::Update() {
  if (visible) UpdateKeyTracks();
  // Only entities are updated here, whatever the stage's own visibility.
  for (int32_t i = 0; i < NumChildren(); ++i) {
    // The Retained copy keeps the child alive while its own update runs; NumChildren is read again
    // on every pass.
    Retained<DisplayObject> child = children[static_cast<size_t>(i)];
    if (Entity* entity = AsEntity(child.Get())) {
      // An idle entity skips both its Update and its components' "update".
      if (entity->UpdateIdle()) continue;
      entity->Update();
      entity->CallComponents(entity->state, "update", true, 0, 0);
    }
  }
}

void Stage::AddChild(DisplayObject* child, int32_t childTag) {
  Entity::AddChild(child, childTag);
  Entity* entity = AsEntity(child);
  // The entity is fitted only if it ended up under this stage.
  if (entity && entity->parent == this) FitEntityToStage(*entity);
}

Retained<DisplayObject> Stage::RemoveChildAt(int32_t index) {
  Retained<DisplayObject> removed = Entity::RemoveChildAt(index);
  // An "onRemove" handler may have put it straight back: then it never left.
  Entity* entity = AsEntity(removed.Get());
  if (entity && entity->parent != this) {
    entity->CallComponents(entity->state, "close", true, 0, 0);
  }
  return removed;
}

void Stage::FitEntityToStage(Entity& entity) const {
  // A size mode other than 0 or 1 leaves the entity as it is.
  if (g_settings.sizeMode == 0) {
    FitSpans(entity, g_settings.designWidth, g_settings.designHeight);
  } else if (g_settings.sizeMode == 1) {
    FitSpans(entity, LogicalWidth(), LogicalHeight());
  }
}

void Stage::FitChildrenToStage() {
  for (int32_t i = 0; i < NumChildren(); ++i) {
    Retained<DisplayObject> child = children[static_cast<size_t>(i)];
    if (!AsEntity(child.Get())) continue;
    child->SetAnchorsPacked(0x32323232);  // every anchor at 0.5
    child->SetX(0);
    child->SetY(0);
    // Children are fitted to the logical size whatever the size mode.
    FitSpans(*child.Get(), LogicalWidth(), LogicalHeight());
  }
}

Stage* CurrentStage() {
  const LuaProj* project = CurrentLuaProj();
  return project ? project->stage : nullptr;
}

void DrawScene(DisplayObject* object) {
  if (object) {
    object->Update();
    object->Draw();
  } else if (g_game && g_game->GetLuaManager()) {
    // With no object, no game and no manager, nothing is drawn.
    g_game->GetLuaManager()->RenderStages();
  }
}

void FitStages() {
  LuaManager* manager = g_game ? g_game->GetLuaManager() : nullptr;
  // Projects are numbered from 1 to ProjectCount, and projects without a stage are skipped; with
  // no manager, the loop never runs.
  for (int i = 1; manager && i <= manager->ProjectCount(); ++i) {
    if (Stage* stage = manager->GetProject(i)->stage) stage->FitChildrenToStage();
  }
}

}  // namespace GCore
