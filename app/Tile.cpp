// The track tile: number, name and colour of one track, its five buttons, the parameter chooser and tile drags.
#include <stdio.h>
#include <string.h>

#include "App.h"
#include "Controls.h"
#include "EditorWindows.h"

Rect ChooserArea = {0, 0, 0, 0, 0, 0, 0, 0, false};

void PostAbortAction() { App->PostStatus("abort action", false); }

namespace {

// A rectangle with both quadruples set, as every layout writes them.
Rect PlacedRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Rect r = {left, top, right, bottom, left, top, right, bottom, true};
  return r;
}

void Repaint(Rect& area) {
  area.MakeValid();
  RECT r = {area.effLeft, area.effTop, area.effRight, area.effBottom};
  App->RedrawRect(&r);
}

// The pointer in the main window's client pixels.
POINT PointerInClient() {
  POINT p = {0, 0};
  GetCursorPos(&p);
  ScreenToClient(MainWindowHandle, &p);
  return p;
}

}  // namespace

Control::Control(int32_t item, const Rect& area)
    : dragX(0),
      dragY(0),
      homeX(0),
      homeY(0),
      chooserState(-1),
      chooserRow(0),
      background(nullptr),
      muteImage(nullptr),
      soloImage(nullptr),
      editorImage(nullptr),
      envelopeImage(nullptr),
      closeImage(nullptr),
      labelBuilt(false),
      colour(0),
      chooser(nullptr),
      mutePressed(false),
      soloPressed(false),
      editorPressed(false),
      envelopePressed(false),
      closePressed(false),
      rect(area),
      font(CreateFontA(15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial")),
      muted(false),
      soloed(false),
      editorShown(true),
      envelopeLit(false),
      editorX(-1),
      editorY(-1),
      index(item < MaxTracks ? item : item - MaxTracks),
      openEditId(-1) {
  label[0] = 0;
  Rect none = {0, 0, 0, 0, 0, 0, 0, 0, false};
  muteButton = soloButton = envelopeButton = closeBox = editorButton = none;
  if (item >= MaxTracks) return;  // a lane control: the derived class does the rest
  if (Images) {
    background = Images->Get(1001);
    muteImage = Images->Get(1002);
    soloImage = Images->Get(1003);
    editorImage = Images->Get(1004);
    envelopeImage = Images->Get(1022);
    closeImage = Images->Get(1032);
  }
  LayoutButtons();
}

Control::~Control() {
  // A tile deleted with its chooser open (project closed, track removed) takes the box with it,
  // so no later close-up reaches a deleted tile.
  if (chooser) {
    DestroyWindow(chooser);
    chooser = nullptr;
    ChooserOpen = false;
    if (App && App->OpenItem == index) App->OpenItem = -1;
  }
  if (font) DeleteObject(font);
}

void Control::LayoutButtons() {
  rect.MakeValid();
  const int32_t x0 = rect.effLeft, y0 = rect.effTop, x1 = rect.effRight;
  muteButton = PlacedRect(x0 + 21, y0 + 20, x0 + 53, y0 + 52);
  soloButton = PlacedRect(x0 + 61, y0 + 20, x0 + 93, y0 + 52);
  editorButton = PlacedRect(x0 + 105, y0 + 20, x0 + 137, y0 + 52);
  envelopeButton = PlacedRect(x0 + 145, y0 + 20, x0 + 177, y0 + 52);
  closeBox = PlacedRect(x1 - 24, y0 + 3, x1 - 2, y0 + 25);
  if (chooserState >= 0) CreateEnvelope(1);
}

void Control::Draw() {
  if (index < 0 || index >= MaxTracks || !App->Slots[index].used) return;
  if (!labelBuilt) {
    colour = TrackColor(index);
    AEffect* effect = App->Slots[index].effect;
    if (!effect) return;  // tried again at the next paint
    char name[48] = {0};
    effect->dispatcher(effect, effGetEffectName, 0, 0, name, 0.0f);
    name[sizeof(name) - 1] = 0;
    char whole[80];
    snprintf(whole, sizeof(whole), "Track %d: %s", index + 1, name);
    snprintf(label, sizeof(label), "%.39s", whole);  // cut to 39 characters
    labelBuilt = true;
  }
  rect.MakeValid();
  const int32_t x0 = rect.effLeft, y0 = rect.effTop, x1 = rect.effRight, y1 = rect.effBottom;
  BlitToRect(background, rect, 1.0f);

  HDC dc = BackBuffer ? BackBuffer->getDC() : nullptr;
  if (dc) {
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, 0xA5A5A5);
    SetBkMode(dc, TRANSPARENT);
    RECT text = {x0 + 8, y0 + 62, x1 - 6, y1};
    DrawTextA(dc, label, -1, &text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }

  // A held button shows the state its release will switch to.
  if (mutePressed != muted) BlitToRect(muteImage, muteButton, 1.0f);
  if (soloPressed != soloed) BlitToRect(soloImage, soloButton, 1.0f);
  if (editorPressed != editorShown) BlitToRect(editorImage, editorButton, 1.0f);
  if (envelopePressed != envelopeLit) BlitToRect(envelopeImage, envelopeButton, 1.0f);
  LICE_FillCircle(BackBuffer, (float)(x0 + 191), (float)(y0 + 52), 6.0f, colour, 0.8f, LICE_BLIT_MODE_COPY, true);
  if (closePressed) BlitToRect(closeImage, closeBox, 1.0f);
}

// Closes this tile's track: out of the chain, instance closed, editor window and module gone.
// The tile itself is deleted on the way.
static void CloseTrackFromTile(int32_t slot, bool editorShown) {
  App->FadeOutAndHold();  // the track leaves a silent chain, not one in mid-sound
  EnterCriticalSection(&App->Lock);
  App->Slots[slot].used = false;  // the callback leaves the track out from its next block
  App->CloseTrackInstance(slot, editorShown);
  DestroyPluginEditorWindow(slot);
  App->RemoveTrack(slot);
  App->FadeInAfterHold();
  App->PostStatus("close this track", true);
  LeaveCriticalSection(&App->Lock);
}

void Control::OnMouse(int32_t x, int32_t y, int32_t event) {
  const int32_t slot = index;
  HeldButton mute{mutePressed, muteButton, Repaint}, solo{soloPressed, soloButton, Repaint},
      editor{editorPressed, editorButton, Repaint}, envelope{envelopePressed, envelopeButton, Repaint},
      close{closePressed, closeBox, Repaint};
  if (event == 1) {
    // Mute and solo flip the tile's flag and ask the callback to follow it.
    const auto flip = [&](bool& on, Rect& button, void (APP::*request)(int32_t, bool), const char* onText,
                          const char* offText) {
      on = !on;
      Repaint(button);
      (App->*request)(slot, on);
      App->PostStatus(on ? onText : offText, true);
    };
    if (mute.Release(x, y, [&] { flip(muted, muteButton, &APP::RequestMute, "mute track", "unmute track"); })) return;
    if (solo.Release(x, y, [&] { flip(soloed, soloButton, &APP::RequestSolo, "solo track", "solo track remove"); }))
      return;
    if (editor.Release(x, y, [&] {
          editorShown = !editorShown;
          Repaint(editorButton);
          if (editorShown) {
            ShowPluginEditorWindow(slot);
            App->PostStatus("open track graphic", true);
          } else {
            HidePluginEditorWindow(slot);
            App->PostStatus("close track graphic", true);
          }
        }))
      return;
    if (envelope.Release(x, y, [&] {
          envelopeLit = !envelopeLit;
          Repaint(envelopeButton);
          if (envelopeLit) CreateChildWindows();
        }))
      return;
    // Closing deletes this tile: nothing may follow.
    if (close.Release(x, y, [&] { CloseTrackFromTile(slot, editorShown); })) return;
    if (App->DraggedTile == slot) {
      // Dropped on another tile: the two tracks swap their chain positions and places.
      for (int32_t other = 0; other < App->SlotCount; ++other) {
        TrackSlot& target = App->Slots[other];
        if (other == slot || !target.used || !target.tile || !target.tile->rect.Contains(x, y)) continue;
        TrackSlot& self = App->Slots[slot];
        const int32_t position = self.chainPos;
        self.chainPos = target.chainPos;
        target.chainPos = position;
        if (self.chainPos >= 0 && self.chainPos < kMaxTracks) App->ChainOrder[self.chainPos] = slot;
        if (target.chainPos >= 0 && target.chainPos < kMaxTracks) App->ChainOrder[target.chainPos] = other;
        Control* tile = target.tile;
        const int32_t left = tile->rect.effLeft, top = tile->rect.effTop;
        rect = PlacedRect(left, top, left + App->TileWidth, top + App->TileHeight);
        tile->rect = PlacedRect(homeX, homeY, homeX + App->TileWidth, homeY + App->TileHeight);
        LayoutButtons();
        tile->LayoutButtons();
        homeX = left;
        homeY = top;
        App->DraggedTile = -1;
        App->LayoutLanes();  // the envelope lanes follow the chain order
        RECT everything = {0, 0, 0, 0};
        App->RedrawRect(&everything);
        App->PostStatus("tracks order changed", true);
        return;
      }
      rect = PlacedRect(homeX, homeY, homeX + App->TileWidth, homeY + App->TileHeight);
      LayoutButtons();
      App->DraggedTile = -1;
      App->RedrawTiles();
      App->PostStatus("abort action", false);
    }
    return;
  }

  if (event == 2) {
    if (App->DraggedTile != slot) return;
    rect.MakeValid();
    const int32_t dx = x - dragX, dy = y - dragY;
    rect.effLeft += dx;
    rect.effRight += dx;
    rect.effTop += dy;
    rect.effBottom += dy;
    LayoutButtons();
    dragX = x;
    dragY = y;
    App->RedrawTiles();
    App->PostStatus("change the track order", false);
    return;
  }

  if (event != 0) return;  // a right press does nothing on a tile
  if (muteButton.Contains(x, y)) {
    App->PostStatus(muted ? "unmute track" : "mute track", false);
    mute.Hold();
  } else if (soloButton.Contains(x, y)) {
    App->PostStatus(soloed ? "solo track remove" : "solo track", false);
    solo.Hold();
  } else if (editorButton.Contains(x, y)) {
    App->PostStatus(editorShown ? "close track graphic" : "open track graphic", false);
    editor.Hold();
  } else if (envelopeButton.Contains(x, y)) {
    if (!envelopeLit) App->PostStatus("create envelope for parameter", false);
    envelope.Hold();
  } else if (closeBox.Contains(x, y)) {
    App->PostStatus("close this track", false);
    close.Hold();
  } else {
    rect.MakeValid();
    dragX = x;
    dragY = y;
    App->DraggedTile = slot;
    homeX = rect.effLeft;
    homeY = rect.effTop;
  }
}

// --- The parameter chooser ---

// The parameters the chooser looks at: as many as the instance declares, up to the bound the
// loader enforces, so the list's size and height stay within memory and int range whatever the
// instance claims later.
static int32_t ChooserParamCount(const AEffect* effect) {
  if (effect->numParams <= 0) return 0;
  return effect->numParams < kMaxModuleParams ? effect->numParams : kMaxModuleParams;
}

void Control::CreateChildWindows() {
  if (index < 0 || index >= MaxTracks) return;
  AEffect* effect = App->Slots[index].effect;
  if (!effect || chooser) return;
  rect.MakeValid();
  const int32_t x0 = rect.effLeft, x1 = rect.effRight, y1 = rect.effBottom;
  const int32_t count = ChooserParamCount(effect);
  chooser = CreateWindowExA(WS_EX_STATICEDGE, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, x0 + 8, y1 - 29,
                            (x1 - x0) - 10, 24 * (count + 1), MainWindowHandle, (HMENU)(intptr_t)(118 + index),
                            InstanceHandle, nullptr);
  for (int32_t p = 0; p < count; ++p) {
    char name[96] = {0};
    effect->dispatcher(effect, effGetParamName, p, 0, name, 0.0f);
    name[sizeof(name) - 1] = 0;
    if (name[0]) SendMessageA(chooser, CB_ADDSTRING, 0, (LPARAM)name);
  }
  SendMessageA(chooser, CB_SETCURSEL, (WPARAM)chooserRow, 0);
  chooserState = 0;
  App->OpenItem = index;
  ChooserOpen = true;
  ChooserArea = PlacedRect(x0 + 8, y1 - 29, x1 - 2, y1 + 16 * count - 3);
}

void Control::OnChooserSelect(int32_t id, int32_t row) {
  if (id != 118 + index) return;
  chooserState = 2;
  // The row-th named parameter; none for no selection or a row past the list.
  int32_t param = -1;
  AEffect* effect = (index >= 0 && index < MaxTracks) ? App->Slots[index].effect.load() : nullptr;
  if (effect && row >= 0) {
    int32_t named = 0;
    const int32_t count = ChooserParamCount(effect);
    for (int32_t p = 0; p < count && param < 0; ++p) {
      char name[96] = {0};
      effect->dispatcher(effect, effGetParamName, p, 0, name, 0.0f);
      if (name[0] && named++ == row) param = p;
    }
  }
  if (param >= 0) chooserRow = row;
  CreateEnvelope(param);
}

void Control::CreateEnvelope(int32_t param) {
  if (chooserState < 0) return;
  const POINT p = PointerInClient();
  const bool inside = ChooserArea.Contains(p.x, p.y);
  bool create = false;
  if (inside && chooserState == 0) {
    chooserState = 1;
    return;
  }
  if (inside && chooserState == 1) return;
  if (inside && param >= 0) {
    envelopeLit = false;
    create = true;
  } else if (!envelopeButton.Contains(p.x, p.y)) {
    envelopeLit = false;
  }
  // Closing the chooser.
  const int32_t slot = index;
  chooserState = -1;
  App->OpenItem = -1;
  App->HotItem = slot;
  if (chooser) DestroyWindow(chooser);
  chooser = nullptr;
  Repaint(rect);
  ChooserOpen = false;
  if (create) {
    App->AddEnvelopeLane(slot, param);
    App->PostStatus("create envelope for parameter", true);
  } else {
    App->PostStatus("abort action", false);
  }
}
