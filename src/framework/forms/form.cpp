// The form controller: building a form from its template, item messages, keys,
// activation, closing and disposal. The lifecycle and navigation are in formlifecycle.cpp,
// the item operations in formitems.cpp.
#include "framework/forms/form.h"

#include "framework/forms/completion.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/application.h"
#include "framework/core/appdelegate.h"
#include "framework/core/bartender.h"
#include "framework/views/control.h"
#include "framework/views/desktop.h"
#include "framework/forms/dummypane.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "framework/forms/modal.h"
#include "framework/views/windowpos.h"
#include "framework/forms/xwindow.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/nativeview.h"

// Indexed by item kind. An entry is null until an installer fills it, and BuildItems then leaves
// the item without a pane, except that a list gets a placeholder.
FormItemMaker gFormItemMakers[kFormItemKinds] = {};
FormItemMaker gListPictureMaker = nullptr;
FormScriptHooks gFormScriptHooks;
FormHooks gFormHooks;
const BuiltInFormTemplate* gFormTemplateTable = kBuiltInFormTemplates;
bool gChanged = false;
CPane* gEditText = nullptr;
int32_t gModalItem = 0;
uint32_t gStartHeldTicks = 0;
int16_t gCurrentTipThresh = 0;
// Carries the size limits between IForm and the item makers: IForm seeds it from the new window, a
// maker may overwrite it during BuildItems, and IForm then applies it. Here top holds a height and
// left a width.
LongRect sizrec;

namespace {

// The addresses being watched. DetectDisposal adds one and CForm::Dispose takes it off again, so
// Disposed needs only the address and never touches the object.
std::vector<const void*>& WatchList() {
  static std::vector<const void*> list;
  return list;
}

// Building a form can take a while; the busy cursor waits until it opens or fails.
void StopWaitCursor() {
  if (gWatch) gWatch->StopSpinning();
}

// The form was disposed by code it called: not a member, since the form is no more.
bool Gone() {
  gAccepted = false;
  StopWaitCursor();
  return false;
}

}  // namespace

void DetectDisposal(const void* object) {
  auto& list = WatchList();
  if (std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
}

// Absence from the list is the sign of disposal, so an object never passed to DetectDisposal also
// reads as disposed. An address is listed once however many callers watch it: ForgetDisposal on a
// living object makes an outer caller that still watches it believe it is gone.
bool Disposed(const void* object) {
  auto& list = WatchList();
  return std::find(list.begin(), list.end(), object) == list.end();
}

void ForgetDisposal(const void* object) {
  auto& list = WatchList();
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

namespace {

// One entry per hold: a form held twice stays held until both let go.
std::vector<const CForm*>& HeldForms() {
  static std::vector<const CForm*> held;
  return held;
}

CForm* FormOf(CBureaucrat* worker) {
  // Starts with the worker itself and climbs the supervisors, so a form, or a pane at any depth in
  // it, finds the nearest form. Null when the chain has none, and the hold then does nothing.
  for (CBureaucrat* b = worker; b; b = b->GetSupervisor())
    if (auto* form = dynamic_cast<CForm*>(b)) return form;
  return nullptr;
}

}  // namespace

StHoldFormOpen::StHoldFormOpen(CBureaucrat* worker) : held_(FormOf(worker)) {
  if (held_) HeldForms().push_back(held_);
}

StHoldFormOpen::~StHoldFormOpen() {
  if (!held_) return;
  auto& held = HeldForms();
  // Erases a single entry, not all that match, so that an outer hold on the same form stays in
  // force.
  if (auto at = std::find(held.begin(), held.end(), held_); at != held.end()) held.erase(at);
}

bool FormHeldOpen(const CForm* form) {
  const auto& held = HeldForms();
  return std::find(held.begin(), held.end(), form) != held.end();
}

bool FormHasNoScriptHost(int16_t formNumber) {
  static constexpr int16_t kNone[] = {3006, 3113, 7390, 19252, 22365, 22366, 25799, 32266};
  return std::find(std::begin(kNone), std::end(kNone), formNumber) != std::end(kNone);
}

// ---- construction ----

void CForm::TweakFormTemplate(tForm* header) {
  // Only the negative numbers, whose templates are supplied by the caller, are adjusted. Placement
  // 3 makes Place look for a saved position and has Close store it again.
  switch (formNumber) {
    case -2:
    case -3:
      header->placement = 3;
      header->windowKind = kFormDocument;
      header->flags |= kFormCloseBox;
      if (formNumber == -3) header->flags |= kFormFloating;
      break;
    case -1:
      header->placement = 3;
      header->windowKind = kFormDialog;
      // For form -1 the flag that refuses a close box wins over one that asks for it, and without
      // that flag the box is added.
      if (header->flags & kFormNoCloseBox)
        header->flags &= ~kFormCloseBox;
      else
        header->flags |= kFormCloseBox;
      break;
    default:
      break;
  }
}

// Base scale and multiplier are both 1 and never change at run time.
float GetUIScale() { return 1.0f; }

// Opens the form in a fixed order: template, window, items, Setup, placement, Before, selection,
// scripts. On false the form has already been disposed of, either by FailOpen or by code it
// called, so the caller must not use it again.
bool CForm::IForm(int16_t number, CObject* data, CBureaucrat* theCaller) {
  if (gWatch && gWatch->Spinning()) gWatch->StopSpinning();
  gCurrentTipThresh = 50;
  // Remembered before anything can move it, so that a failed opening hands the keys back to
  // whoever had them.
  CBureaucrat* keptGopher = GetGopher();
  gChanged = false;
  if (gWatch) gWatch->Waiting();
  scale = GetUIScale();

  formNumber = number;
  IDirector(gApplication);
  caller = theCaller;
  closingCommand = kClosingCommand;
  defaultItem = cancelItem = 0;
  plainDigitKeys = 1;

  // A built-in template that does not read is the program's own fault; a script's is
  // its author's, and only keeps the form from opening.
  FormTemplate formTemplate;
  if (number >= 1) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(gFormTemplateTable, number);
    if (!entry) QS_FAIL("missing form template");
    if (!ReadFormTemplate(entry->bytes, entry->length, &formTemplate))
      QS_FAIL("damaged form template");
  } else if (!suppliedTemplate || !ReadFormTemplate(suppliedTemplate, &formTemplate)) {
    ConsoleOutput("[ERROR] form %d: no usable template", int(number));
    return FailOpen(keptGopher);
  }
  tForm& header = formTemplate.header;

  // The first byte is the length, so one more than it copies the whole Pascal string.
  std::memcpy(name, header.name, header.name[0] + 1);
  itemCount = header.itemCount;
  // The records must exist before BuildItems, which fills them by item number and builds no more
  // items than there are records. A negative count gives none.
  items.assign(size_t(std::max<int16_t>(itemCount, 0)), Item{});
  if (resizableRequest) header.flags |= kFormResizable;
  if (closableRequest) header.flags |= kFormCloseBox;
  // A dialog turns into an ordinary document window only while no modal run is on and
  // AllowModeless agrees. This must precede the creation of the window, which reads the header.
  if (!gModal &&
      (header.windowKind == kFormDialog || header.windowKind == kFormDialogOrDocument) &&
      AllowModeless(number))
    header.windowKind = kFormDocument;
  modalAtCreation = gModal;
  TweakFormTemplate(&header);

  xwindow = new CXWindow;
  window = xwindow;
  xwindow->IXWindow((header.flags & kFormFloating) != 0, gDesktop, this, &header, modalAtCreation);
  // Seeded before the items are built, since a size marker among them replaces these values.
  sizrec = xwindow->sizeLimits;
  // The template's own size becomes the minimum: a rectangle from top 100 to bottom 400 gives a
  // least height of 300.
  if (header.flags & kFormSizeIsMinimum) {
    sizrec.top = header.rect.bottom - header.rect.top;
    sizrec.left = header.rect.right - header.rect.left;
  }
  if (!xwindow->resizable) keepSize = 1;

  // Made before the items so that it lies beneath them and gets only the clicks they do not take.
  auto* background = new CDummyPane;
  background->IDummyPane(xwindow, this);
  if (!BuildItems(formTemplate)) return FailOpen(keptGopher);

  valid = 1;
  cancelled = 0;
  target = this;
  if (gFormScriptHooks.installed && !FormHasNoScriptHost(number)) {
    hasScriptHost = 1;
    if (gFormScriptHooks.wantMessages && !gFormScriptHooks.wantMessages(this))
      noScriptMessages = 1;
  }
  xwindow->initialLimits = sizrec;
  xwindow->SetSizeRect(sizrec);
  DetectDisposal(this);  // Setup and Before may run code that disposes of the form
  Setup(data);
  // Past this point a disposed form may not touch its members, which is why Gone is a free
  // function. The same test follows each later step that may run outside code.
  if (Disposed(this)) return Gone();
  if (cancelled) return FailOpen(keptGopher);
  // Overlays added for the scripts need room, so the least width grows by what AddOverlays
  // answers. The limits are read back from the window because they were set on it before Setup.
  if (hasScriptHost && GetClass() == kOverlayFormClass && number > 0) {
    LongRect limits = xwindow->sizeLimits;
    limits.left += AddOverlays();
    xwindow->SetSizeRect(limits);
  }

  Place(header);

  // While Before fills the fields, the scripts' field checks are held back, and inBefore keeps
  // WindowShown from telling the scripts of a form that is only half set up.
  suppressValidation = 1;
  if (hasScriptHost) {
    hostBeforeHandled = 0;
    scriptTicks = GetCurrentTicks();
  }
  inBefore = 1;
  Before(data);
  if (Disposed(this)) return Gone();
  inBefore = 0;
  suppressValidation = 0;
  if (cancelled) return FailOpen(keptGopher);

  if (header.flags & kFormToFront) {
    if (!gSuppressNewWindowSelect) xwindow->Select();  // the scripts' Before may run here
    if (Disposed(this)) return Gone();
  }
  // Does nothing if selecting the window has already told the scripts while it was visible.
  TellHostBefore(true);
  if (Disposed(this)) return Gone();
  gStartHeldTicks = 0;
  gAccepted = true;
  StopWaitCursor();
  return true;
}

void CForm::Place(const tForm& header) {
  platform::NativeWindow* native = xwindow->nativeWindow;
  auto centre = [&] {
    if (gDecorator)
      gDecorator->CenterWindow(xwindow);
    else if (native)
      native->Center();
  };
  // Placement 3 tries the saved position, then places a closable window that is no dialog as a new
  // document window and centres the rest; it also marks the position to be saved on closing.
  // Placement 1 tries the saved position or centres, without setting that mark. Any other value
  // leaves the window where it was created.
  if (header.placement == 3) {
    if (!UseSavedWindowPos(WindowPositionStorage())) {
      if ((header.flags & kFormCloseBox) && header.windowKind != kFormDialog) {
        if (gDecorator) gDecorator->PlaceNewWindow(xwindow);
      } else {
        centre();
      }
    }
    savePosition = 1;
  } else if (header.placement == 1) {
    if (!UseSavedWindowPos(WindowPositionStorage())) centre();
  }
  // Wherever the template or a saved place put it, the window opens on a screen that is
  // really there, whole.
  xwindow->KeepInWorkArea();
}


// Dispose may itself move the gopher, to the application or to this form, so the kept one is
// restored after it. From then on only the parameter is used, not the form.
bool CForm::FailOpen(CBureaucrat* keptGopher) {
  gAccepted = false;
  Dispose();
  SetGopher(keptGopher);
  StopWaitCursor();
  return false;
}

// The scripts take a set-up only from a window on the screen: one still hidden at the end
// of its opening (its opener shows it) tells them again when it is shown.
void CForm::TellHostBefore(bool evenHidden) {
  if (!ScriptHost() || hostBeforeHandled || !gFormScriptHooks.before) return;
  const bool shown = window && window->IsVisible();
  if (!evenHidden && !shown) return;
  // Recorded before the call, so that a script that causes the window to be shown does not start a
  // second set-up. A hidden window records false and is therefore told again by WindowShown.
  hostBeforeHandled = shown;
  gFormScriptHooks.before(this);
}

void CForm::WindowShown(CWindow* shown) {
  if (shown == window && !inBefore) TellHostBefore(false);
}

// ---- items ----

namespace {

// The icon number a button's title asks for, or 0 for a plain button. The title is
// cleared where the convention says so.
int32_t IconNumberOfTitle(StringPtr title) {
  int n = title[0];
  if (n < 2) return 0;
  const char* t = reinterpret_cast<const char*>(title + 1);
  // Reads exactly count digits and answers -1 if the title ends early or holds anything else.
  auto digits = [&](int from, int count) {
    int32_t value = 0;
    for (int i = from; i < from + count; ++i) {
      if (i >= n || !std::isdigit(static_cast<unsigned char>(t[i]))) return int32_t(-1);
      value = value * 10 + (t[i] - '0');
    }
    return value;
  };
  // After '!' at most three digits are read at first, and the title stays: "!123" gives 123. A
  // title that is nothing but '!' and four or five digits is read whole and cleared: "!1234" gives
  // 1234 and "!12345" gives 12345.
  if (t[0] == '!') {
    int32_t value = 0;
    for (int i = 1; i < std::min(n, 4) && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
      value = value * 10 + (t[i] - '0');
    if (n == 6 && std::isdigit(static_cast<unsigned char>(t[5]))) {
      value = digits(1, 5);
      title[0] = 0;
    } else if (n == 5 && std::isdigit(static_cast<unsigned char>(t[4]))) {
      value = digits(1, 4);
      title[0] = 0;
    }
    return value < 0 ? 0 : value;
  }
  if (std::strchr("#&,./@^", t[0])) {
    int32_t value = 0;
    // Capping after each digit keeps a long run of digits from overflowing, since ten times the
    // cap still fits in 32 bits.
    for (int i = 1; i < n && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
      value = std::min<int32_t>(value * 10 + (t[i] - '0'), 1000000);
    // The leading sign chooses the sign of the number: "#128" gives -128 and "&128" gives 128.
    // Without digits the value is 0 and the button stays plain.
    if (t[0] == '#' || t[0] == ',' || t[0] == '^') value = -value;
    return value ? value : 0;
  }
  return 0;
}

bool Encloses(const LongRect& outer, const LongRect& inner) {
  // All four comparisons are strict, so a rectangle that shares an edge with the outer one is not
  // enclosed.
  return outer.left < inner.left && outer.top < inner.top && outer.right > inner.right &&
         outer.bottom > inner.bottom;
}

}  // namespace

CView* CForm::GetEmbedding(tTemplate& entry, uint8_t layer) {
  // Finds the pane an item goes into and, when it is not the window, rewrites entry.rect in that
  // pane's coordinates. Tab controls take any item; borders take only these bordered items, and
  // only on the same layer.
  bool bordered = entry.kind == kItemRadioButton ||
                  ((entry.flags & kItemFlagBit2) && entry.number < 0);
  // Runs from the last item back, so of nested containers the one built latest is chosen. Items
  // not built yet have no pane and are passed over.
  for (int16_t i = int16_t(items.size()); i >= 1; --i) {
    const Item& candidate = items[size_t(i - 1)];
    if (!candidate.pane) continue;
    bool fits = candidate.kind == kItemTabControl ||
                (candidate.kind == kItemBorder && bordered && candidate.layer == layer);
    if (!fits) continue;
    LongRect frame;
    candidate.pane->GetFrame(frame);
    // The item's rectangle is still in window coordinates here, so the candidate's frame is
    // brought to the same ones before comparing.
    candidate.pane->FrameToWindR(frame);
    if (!Encloses(frame, entry.rect)) continue;
    candidate.pane->WindToFrameR(entry.rect);
    return candidate.pane;
  }
  return window;
}

CPane* CForm::InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  // A picture in a list's place, or what the lists' subsystem makes.
  if ((entry.flags & kItemFlagBit2) && entry.number < 0 && gListPictureMaker)
    return gListPictureMaker(this, item, entry, enclosure);
  if (FormItemMaker maker = gFormItemMakers[kItemList]) return maker(this, item, entry, enclosure);
  // Otherwise a placeholder the derived form replaces with its list.
  auto* placeholder = new CPane;
  const LongRect& r = entry.rect;
  // In the tab control or border the rectangle was made relative to.
  placeholder->IPane(enclosure, this, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
                     r.top, entry.hSizing, entry.vSizing);
  // Set in the record while the pane is being made; BuildItems later fills the record field by
  // field, so the mark survives.
  items[size_t(item - 1)].placeholder = 1;
  return placeholder;
}

CPane* CForm::InstallPicPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  FormItemMaker maker = gFormItemMakers[kItemPicture];
  return maker ? maker(this, item, entry, enclosure) : nullptr;
}

void CForm::AssignKey(int16_t item, ConstStringPtr title) {
  // Gives the item the first letter or digit of its title that no earlier item has taken. After
  // "Save" has S, "Send" gets E. When all are taken the item has no key.
  for (int i = 1; i <= title[0]; ++i) {
    unsigned char c = static_cast<unsigned char>(std::toupper(title[i]));
    if (!std::isalnum(c) || c > 'Z') continue;
    // One bit for each character counted from '0': '0' is bit 0, 'A' bit 17 and 'Z' bit 42, so all
    // of them fit in 64 bits.
    uint64_t bit = uint64_t(1) << (c - '0');
    if (usedKeys_ & bit) continue;
    Item& entry = items[size_t(item - 1)];
    entry.key = char(c);
    usedKeys_ |= bit;
    auto* button = dynamic_cast<MFormButton*>(entry.pane);
    // A button that already has a key equivalent keeps it, though the letter found here is still
    // recorded for the item and counted as used.
    if (button && !button->KeyEquivalent()) {
      button->SetKeyEquivalent(char(c));
      // A form without edit fields so far presses its digit buttons with the digit alone.
      button->SetPlainKey(plainDigitKeys && std::isdigit(c));
    }
    return;
  }
}

bool CForm::BuildItems(const FormTemplate& formTemplate, int16_t firstIndex,
                       const LongPoint* offset) {
  // Starting over happens only for the form's own items; items added after them by a higher
  // firstIndex must avoid the keys already given out. With O reserved, an "Open" that comes before
  // the OK button gets P.
  if (firstIndex == 0) usedKeys_ = uint64_t(1) << ('O' - '0');  // kept for an "OK" button
  // Limits the work to records that exist: with 10 records and firstIndex 8 at most 2 items are
  // built. The comparison comes first because the subtraction is unsigned.
  size_t room = items.size() > size_t(firstIndex) ? items.size() - size_t(firstIndex) : 0;
  int16_t count = int16_t(std::min(formTemplate.items.size(), room));
  for (int16_t n = 1; n <= count; ++n) {
    int16_t number = int16_t(firstIndex + n);
    const CTemplate& record = formTemplate.items[size_t(n - 1)];
    tTemplate entry;
    record.ToTemplate(&entry, offset);
    TweakItem(&entry);
    if (!IsTemplateItemKind(entry.kind)) {
      ConsoleOutput("[ERROR] form %d item %d: bad kind %d", int(formNumber), int(number),
                    int(entry.kind));
      if (formNumber >= 1) QS_FAIL("bad kind");
      return false;
    }
    int16_t kind = entry.kind;
    int16_t makeAs = kind;
    // True for the button kinds, check boxes and radio buttons; the slider and icon cases below
    // withdraw it.
    bool takesKey = kind >= kItemDefaultButton && kind <= kItemRadioButton;
    switch (kind) {
      case kItemDefaultButton:
      case kItemCancelButton:
      case kItemButton: {
        Str255 upper;
        std::memcpy(upper, entry.title, entry.title[0] + 1);
        for (int i = 1; i <= upper[0]; ++i) upper[i] = uint8_t(std::toupper(upper[i]));
        // Only the maker changes for a slider: the item keeps its button kind, but becomes neither
        // the default nor the cancel item. An icon button changes both its kind and its maker.
        if (upper[0] == 5 && std::memcmp(upper + 1, "@SLID", 5) == 0) {
          makeAs = kItemSlider;
          takesKey = false;
        } else if (int32_t icon = IconNumberOfTitle(entry.title)) {
          makeAs = kind = kItemIconButton;
          entry.number = int16_t(std::clamp<int32_t>(icon, -32767, 32767));
          takesKey = false;
        } else {
          if (kind == kItemDefaultButton) defaultItem = number;
          if (kind == kItemCancelButton) cancelItem = number;
          // A button whose title begins with "OK" releases the reserved O just before AssignKey
          // looks for its key.
          if (entry.title[0] >= 2 && std::toupper(entry.title[1]) == 'O' &&
              std::toupper(entry.title[2]) == 'K')
            usedKeys_ &= ~(uint64_t(1) << ('O' - '0'));
        }
        break;
      }
      case kItemCheckBox:
        entry.rect.top -= 1;
        entry.rect.bottom += 1;
        break;
      case kItemEditText:
        plainDigitKeys = 0;
        break;
      case kItemTabControl:
        // Enlarged before the pane is made, so the items that follow are tested against the wider
        // frame when GetEmbedding looks for their container.
        entry.rect.left -= 8;
        entry.rect.right += 8;
        entry.rect.bottom += 6;
        break;
      default:
        break;
    }
    // Comes after the icon test, so a filled-in title cannot turn a button into an icon, and
    // before AssignKey, so the key is taken from the text the user sees.
    InsertParams(entry.title);
    if (kind == kItemCheckBox || kind == kItemRadioButton || kind == kItemPopup)
      InsertParams(entry.text);
    // A web view goes straight into the window, even inside a tab control. For the others this
    // call may change entry.rect, so it must come before the maker reads it.
    CView* enclosure = kind == kItemWebView ? window : GetEmbedding(entry, record.layer);
    CPane* pane = nullptr;
    if (makeAs == kItemList) {
      pane = InstallListPane(entry, number, enclosure);
    } else if (makeAs == kItemPicture) {
      pane = InstallPicPane(entry, number, enclosure);
    } else if (FormItemMaker maker = gFormItemMakers[makeAs]) {
      pane = maker(this, number, entry, enclosure);
    }
    Item& item = items[size_t(number - 1)];
    item.kind = kind;
    item.layer = record.layer;
    std::memcpy(item.name, record.name, std::min<int>(record.name[0], kItemNameLimit) + 1);
    // The copy above brought the record's own length byte, which may exceed the limit, so it is
    // written again with the shortened length.
    item.name[0] = uint8_t(std::min<int>(record.name[0], kItemNameLimit));
    item.help.assign(reinterpret_cast<const char*>(record.help + 1), record.help[0]);
    if (pane) {
      item.pane = pane;
      // The enabled and visible flags are applied here only to forms from supplied templates,
      // those with negative numbers.
      if (formNumber < 0) {
        if (!(entry.flags & kItemFlagEnabled)) pane->Disable();
        if (!(entry.flags & kItemFlagVisible)) pane->Hide();
      }
      if (record.help[0]) pane->SetHasToolTip(number, 0);
    }
    if (takesKey) AssignKey(number, entry.title);
    if (kind == kItemTabControl) {
      if (!tabControl)
        tabControl = pane;
      else
        secondTabControl = pane;
    }
    if (kind == kItemRadioButton) {
      // The first button of each group starts on.
      item.group = entry.number;
      // The group is recorded with no station before ChangeStation is called. Later buttons of the
      // same group find it and leave the first one on.
      if (!FindRadioGroup(entry.number)) {
        radioGroups.push_back({entry.number, 0});
        ChangeStation(number);
      }
    }
  }
  return true;
}

// ---- item messages ----

void CForm::DoCommand(int32_t command) {
  // After Dispose has emptied the items, a late item message is dropped here. The test for a
  // positive command matters throughout, because negative numbers have high bits set and would
  // match the masks by accident.
  if (items.empty() && itemCount == 0 && command > 0 && (command & kItemMessage)) return;
  if (command > 0 && (command & kCursorOverNoItem)) return;
  // An item message carries the item number in its low 16 bits, with further bits for leaving or
  // entering a field; without those it is a plain hit.
  if (command > 0 && (command & kItemMessage)) {
    gModalItem = command;
    int16_t item = int16_t(command & 0xFFFF);
    if (item && item == defaultItem) {
      lastHitItem = item;
      // Typing still pending is taken into the field before the default action uses it; the cancel
      // branch below has no need of that. Both return at once, as the form may be gone afterwards.
      FinishPendingTyping();
      HitDefault();
      return;
    }
    if (item && item == cancelItem) {
      lastHitItem = item;
      HitCancel();
      return;
    }
    if (command & kItemLeaving) {
      // Three steps, each only if the one before agreed: the script's validation, the form's own
      // ExitTextField, then the script's notice that the field was left. The text is fetched
      // first, so both scripts get what was in the field on leaving. With validation suppressed
      // only ExitTextField runs.
      std::string text = GetFieldString(item);
      MFormField* field = EditText(item);
      if (ScriptHost() && !suppressValidation && gFormScriptHooks.validateField &&
          !gFormScriptHooks.validateField(this, item, text)) {
        if (field) {
          fieldExitRefused_ = 1;
          field->RefuseExit();
        }
        return;
      }
      fieldExitRefused_ = !ExitTextField(item);
      if (fieldExitRefused_) {
        if (field) field->RefuseExit();
        return;
      }
      if (ScriptHost() && !suppressValidation && gFormScriptHooks.exitedField)
        gFormScriptHooks.exitedField(this, item, text);
      return;
    }
    if (command & kItemEntering) {
      // The target is made gopher again before the form hears of the new field, and having no
      // gopher at all counts as a program failure.
      if (target) target->BecomeGopher();
      if (!GetGopher()) QS_FAIL("NULL gopher");
      EnterTextField(item);
      return;
    }
    int16_t kind = -1;
    if (item >= 1 && item <= itemCount)
      kind = items[size_t(item - 1)].kind;
    else if (item <= 0)
      ConsoleOutput("[ERROR] bad item #");
    // A clicked radio button becomes its group's station before the form hears of it.
    if (kind == kItemRadioButton) ChangeStation(item);
    // A hit may close the form. The kind was copied to a local beforehand, and the members are
    // read again only if the form is still there.
    DetectDisposal(this);
    ItemHit(item);
    if (Disposed(this)) return;
    if ((kind == kItemCheckBox || kind == kItemRadioButton || kind == kItemPopup) && ScriptHost() &&
        !suppressValidation && gFormScriptHooks.exitedField)
      gFormScriptHooks.exitedField(this, item, GetFieldString(item));
    return;
  }
  if (command == kZoomCommand) {
    if (window) window->Zoom();
    return;
  }
  if (command == kCloseNoteCommand) {
    if (CForm* note = stickyNote) {
      DetectDisposal(note);
      note->Close(false);
      // A note that refuses to close stays attached. The watch is removed in either case, since
      // otherwise a living note's address would stay on the list.
      if (Disposed(note)) stickyNote = nullptr;  // closing a form disposes of it
      ForgetDisposal(note);
    }
    return;
  }
  if (command == cmdClose && !HasCloseBox()) {
    CForm::CloseWind(window);  // a panel's close from the window manager
    return;
  }
  CDirector::DoCommand(command);
}

// ---- keys ----

int16_t CForm::CountTextFields() {
  // Counts only fields that are enabled and visible, because DoKeyDown uses the number to decide
  // whether Return should move between fields.
  int16_t count = 0;
  for (const Item& item : items)
    if (item.kind == kItemEditText && item.pane && item.pane->IsEnabled() &&
        item.pane->IsVisible())
      ++count;
  return count;
}

int16_t CForm::PlainCancelButton() {
  for (int16_t item = 1; item <= itemCount; ++item) {
    if (KindOf(item) != kItemButton) continue;
    auto* button = dynamic_cast<CControl*>(GetPane(item, 0));
    if (!button || !button->IsEnabled() || !button->IsVisible()) continue;
    Str255 title;
    button->GetTitle(title);
    // The title must match exactly, so a button with a longer title is not taken for the cancel
    // button.
    if (PToStd(title) == "Cancel") return item;
  }
  return 0;
}

// Handles the keys that reached the form itself. The event may be null, and then no modifier
// counts as down and the press does not count as coming from a key.
void CForm::DoKeyDown(int key, CMachineEvent* event) {
  bool command = event && event->ModifierKeyWasDown(cmdKey);
  bool shift = event && event->ModifierKeyWasDown(shiftKey);
  bool fromKey = event && event->IsKeyEvent();
  // Return and Enter take the highlighted completion and move on.
  if ((key == kReturnChar || key == kEnterChar) && gAutoComplete && gAutoComplete->IsShowing())
    key = kTabChar;
  // With two or more usable fields Return moves to the next one, while Enter still presses the
  // default button.
  if (key == kReturnChar && CountTextFields() >= 2) key = kTabChar;
  switch (key) {
    case kTabChar:
      shift ? GoToPrevField() : GoToNextField();
      return;
    case kEscapeChar:
      // The keypad's Clear key types Escape too; it cancels nothing.
      if (event && event->IsSpecialKey(kKeypadClearKey)) return;
      if (cancelItem) {
        HitButton(cancelItem, fromKey, true);
      } else if (const int16_t cancel = PlainCancelButton()) {
        HitButton(cancel, fromKey, true);
      } else if (readOnly && HasCloseBox()) {
        // A window that only shows has nothing to cancel: Escape closes it.
        Close(false);
      }
      return;
    case kReturnChar:
    case kEnterChar:
      if (defaultItem) HitButton(defaultItem, fromKey, true);
      return;
    case kLeftArrowChar:
    case kRightArrowChar:
      // With Command the arrows switch tabs, the form's own tab control coming before the window's
      // tab pane. Without Command, or with neither present, they go on to the base class.
      if (command && tabControl) {
        tabControl->DoKeyDown(key, event);
        return;
      }
      if (command && window && window->tabPane) {
        window->tabPane->DoKeyDown(key, event);
        return;
      }
      break;
    case kUpArrowChar:
      GoToPrevField();
      return;
    case kDownArrowChar:
      GoToNextField();
      return;
    case '.':
      if (command && cancelItem) HitButton(cancelItem, fromKey, true);
      return;
    case '/':
      DoCommand(kCloseNoteCommand);
      return;
    default:
      break;
  }
  CBureaucrat::DoKeyDown(key, event);
}

void CForm::DoAutoKey(char key, CMachineEvent* event) {
  if (target && target != this)
    target->DoKeyDown(key, event);
  else
    DoKeyDown(key, event);
}

void CForm::HitButton(int16_t item, bool fromKey, bool hit) {
  CPane* pane = GetPane(item, 0);
  // Icon buttons are pressed through a hook of their own, so the enabled and visible test below
  // does not apply to them here.
  if (KindOf(item) == kItemIconButton) {
    if (gFormHooks.hitIconButton) gFormHooks.hitIconButton(this, item, hit);
    return;
  }
  if (!pane || !pane->IsEnabled() || !pane->IsVisible()) return;
  if (auto* button = dynamic_cast<MFormButton*>(pane)) {
    // A form button is told both where the press came from and whether it counts as a hit. Any
    // other pane can only be hit, which sends the form the item's message directly.
    button->QuasiHit(fromKey, hit, 0);
  } else if (hit) {
    DoCommand(kItemMessage | item);
  }
}

// ---- activation, idle, menus ----

void CForm::Activate() {
  if (active) return;
  active = 1;
  // A floating window leaves the gopher alone, so typing continues in the window beneath. Other
  // windows try the target, then the first field, and finally the form itself, so that keys have
  // somewhere to go.
  if (!window || !window->IsFloating()) {
    gEditText = nullptr;
    SetGopher(nullptr);
    if (target) target->BecomeGopher();
    if (!target || !GetGopher()) GoToFirstField();
    if (!GetGopher()) BecomeGopher();
    if (toolbar && gFormHooks.updateToolbarEnabling) gFormHooks.updateToolbarEnabling(toolbar);
  }
  gSleepTime = 0;
}

void CForm::Deactivate() {
  if (window && window->keyDisplay) {
    window->keyDisplay = 0;
    gStartHeldTicks = 0;
  }
  // Comes before the active test, so the completion floater is closed even if the form was already
  // inactive.
  if (gWindowHooks.closeAutoCompletion) gWindowHooks.closeAutoCompletion();
  if (!active) return;
  active = 0;
  // The gopher moves up only when it is the form itself; a field that holds it is left alone.
  if (GetGopher() == this) SetGopher(supervisor);
}

void CForm::FormButtonIdle(bool held) {
  CWindow* front = gDesktop ? gDesktop->GetTopWindow() : nullptr;
  if (!front) return;
  auto* form = dynamic_cast<CForm*>(front->supervisor);
  if (held) {
    // Held one tick past the start, since 0 means no hold.
    uint32_t now = GetCurrentTicks() + 1;
    if (!gStartHeldTicks) gStartHeldTicks = now;
    // If the hold starts at tick 100, 101 is stored; at tick 160 the difference reaches 60 and the
    // keys appear. keyDisplay makes the redraw happen once per change.
    if (!front->keyDisplay && now - gStartHeldTicks >= 60) {
      front->keyDisplay = 1;
      if (form) form->DrawAllControls();
    }
  } else {
    gStartHeldTicks = 0;
    if (front->keyDisplay) {
      front->keyDisplay = 0;
      if (form) form->DrawAllControls();
    }
  }
}

void CForm::DrawAllControls() {
  if (formNumber == 0 || !window) return;
  for (const Item& item : items) {
    bool keyed = (item.kind >= kItemDefaultButton && item.kind <= kItemRadioButton) ||
                 item.kind == kItemTabControl;
    auto* button = dynamic_cast<MFormButton*>(item.pane);
    // Only items that were given a key and whose pane is really visible are redrawn.
    if (keyed && item.key && button && item.pane->ReallyVisible())
      button->DisplayKeyEquivs(window->keyDisplay != 0, plainDigitKeys != 0);
  }
}

void CForm::UpdateMenus() {
  // Close only for a window with a close box; dialogs close through their buttons.
  if (HasCloseBox() && gBartender) gBartender->EnableCmd(cmdClose);
  CBureaucrat::UpdateMenus();
  // The tools scripts added to the toolbar.
  if (toolbar && gBartender && gFormHooks.scriptToolCount &&
      gFormHooks.scriptToolCount(toolbar) > 0)
    for (int32_t command = kFirstScriptToolCommand; command <= kLastScriptToolCommand; ++command)
      gBartender->EnableCmd(command);
}

void CForm::Dawdle(int32_t& sleep) {
  CDirector::Dawdle(sleep);
  if (active && gFormHooks.pointerIdle) gFormHooks.pointerIdle(this, sleep);
  // While the modifiers are held the key display comes once they have been held a second.
  if (gStartHeldTicks && window && window == (gDesktop ? gDesktop->GetTopWindow() : nullptr) &&
      !window->keyDisplay) {
    FormButtonIdle(true);
    // Short sleeps keep the key display from coming noticeably late while the modifiers are held.
    sleep = std::min<int32_t>(sleep, 6);
  }
  if (ScriptHost() && gFormScriptHooks.dawdle && GetCurrentTicks() - scriptTicks >= 600) {
    // The time is reset before the call, so a script that runs the idle loop again does not start
    // a second one. The 600 ticks are ten times the one second used for the key display.
    scriptTicks = GetCurrentTicks();
    gFormScriptHooks.dawdle(this);
  }
}

void CForm::GetSymbolicID(StringPtr out) { std::memcpy(out, name, name[0] + 1); }

// ---- closing ----

bool CForm::Close(bool quitting) {
  // While a StHoldFormOpen exists for this form, closing is refused with a beep before any
  // question is asked.
  if (FormHeldOpen(this)) {
    platform::Beep();
    return false;
  }
  if (!ConfirmClose(quitting)) return false;
  // Saved after the close is confirmed but before the base class closes, while the window still
  // has its place.
  if (savePosition) SaveWindowPos(WindowPositionStorage());
  return CDirector::Close(quitting);
}

void CForm::FinishPendingTyping() {
  // gEditText is shared by all windows, so a field belonging to another form is left as it is.
  if (!gEditText || !gEditText->WorksUnder(this)) return;
  if (auto* field = dynamic_cast<MFormField*>(gEditText)) field->FinishTyping();
}

bool CForm::HasCloseBox() const {
  return window && window->nativeWindow &&
         (window->nativeWindow->style & platform::kClosableWindow);
}

bool CForm::CloseWind(CWindow* closing) {
  if (HasCloseBox()) return CDirector::CloseWind(closing);
  // GTK offers every window a close through the window manager, also a dialog without a
  // close box: that is its Cancel, or nothing when it has no Cancel to press.
  if (cancelItem) HitButton(cancelItem, false, true);
  return false;
}

void CForm::SendClosingMessage() {
  // A known caller is told directly and alone. Otherwise each other open form with the remembered
  // number is told through its target, and nobody when that number is 0.
  if (caller) {
    caller->DoCommand(closingCommand);
    return;
  }
  if (!notifyFormNumber || !gDesktop || !gDesktop->windows) return;
  // Counting down keeps the remaining positions right if a form that is told closes its own
  // window.
  for (int32_t i = gDesktop->windows->GetNumItems(); i >= 1; --i) {
    auto* each = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i));
    auto* form = each ? dynamic_cast<CForm*>(each->supervisor) : nullptr;
    if (form && form != this && form->formNumber == notifyFormNumber && form->target)
      form->target->DoCommand(closingCommand);
  }
}

void CForm::ForgetAsCaller() {
  // A window this one opened (a record window from a list) may outlive it: it then tells
  // only the windows of the form number it keeps, found afresh each time.
  if (!gDesktop || !gDesktop->windows) return;
  for (int32_t i = gDesktop->windows->GetNumItems(); i >= 1; --i) {
    auto* each = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i));
    auto* form = each ? dynamic_cast<CForm*>(each->supervisor) : nullptr;
    // The caller may be a pane or another worker inside this form, so the whole chain above it is
    // checked, not just equality with the form.
    if (!form || form == this || !form->caller || !form->caller->WorksUnder(this)) continue;
    form->caller = nullptr;
  }
}

void CForm::CloseStickyNote() {
  // Asks the note to close in the normal way first. If it refuses it is disposed of regardless,
  // with the pointer cleared beforehand so that nothing run meanwhile finds a dying note.
  DoCommand(kCloseNoteCommand);
  if (CForm* note = stickyNote) {  // it would not close
    stickyNote = nullptr;
    note->Dispose();
  }
}

void CForm::Dispose() {
  // Done first, so that everyone watching this form sees it as disposed from here on, even while
  // the rest is being taken down.
  ForgetDisposal(this);
  if (window) window->beingDisposed = 1;
  // The scripts are told while the items still exist; they are cleared further down.
  if (ScriptHost() && gFormScriptHooks.disposeForm) gFormScriptHooks.disposeForm(this);
  CloseStickyNote();
  if (gWindowHooks.closeAutoCompletion) gWindowHooks.closeAutoCompletion();
  // A gopher inside the form is about to go, so the application takes over before the panes are
  // destroyed.
  if (CBureaucrat* now = GetGopher(); now && now != this && now->WorksUnder(this))
    SetGopher(gApplication);
  if (gEditText && gEditText->WorksUnder(this)) gEditText = nullptr;
  // Must come while the chains of command are intact, because it climbs them to find callers
  // inside this form.
  ForgetAsCaller();
  SendClosingMessage();
  gStartHeldTicks = 0;
  radioGroups.clear();
  items.clear();
  itemCount = 0;
  // Ending a modal run belongs to the non-floating window. Only if that window has a loop running
  // is gAccepted set from this form and the loop aborted, and modalLoop is cleared first so that
  // this happens once.
  if (window && !window->IsFloating() && gModal) {
    gModal = false;
    if (window->modalLoop) {
      // Whatever way the window went (a button, a key, the window manager), the modal run
      // answers whether this form was accepted.
      gAccepted = accepted != 0;
      window->modalLoop = 0;
      platform::QSApplication::Shared().AbortModal();
    }
  }
  if (gFormHooks.killToolTip) gFormHooks.killToolTip();
  if (GetGopher() == target) SetGopher(this);
  ForgetModalForm(this);
  // The base goes last, since the steps above still use the window, the target and other members.
  CDirector::Dispose();
}
