// The functions WebPage.h declares. Each hands its request to the page's
// script, which sets Module.page before the module starts (web/page.js).
mergeInto(LibraryManager.library, {
  // A copy of Value in the module's memory, from malloc; the caller frees it.
  $kestrinoNewString: function (value) {
    var size = lengthBytesUTF8(value) + 1;
    var text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
  },
  KestrinoPagePut: function (canvas, rgba, width, height, left, top, right, bottom) {
    Module.page.put(canvas, rgba, width, height, left, top, right, bottom);
  },
  KestrinoPageCursorHidden: function (hidden) {
    Module.page.cursorHidden(hidden !== 0);
  },
  KestrinoPageStorageGet__deps: ["$kestrinoNewString"],
  KestrinoPageStorageGet: function (key) {
    var value = Module.page.storageGet(UTF8ToString(key));
    return value === null ? 0 : kestrinoNewString(value);
  },
  KestrinoPageStorageSet: function (key, value) {
    return Module.page.storageSet(UTF8ToString(key), UTF8ToString(value)) ? 1 : 0;
  },
  KestrinoPageStorageRemove: function (key) {
    Module.page.storageRemove(UTF8ToString(key));
  },
  KestrinoPageSetText: function (control, text) {
    Module.page.setText(control, UTF8ToString(text));
  },
  KestrinoPageText__deps: ["$kestrinoNewString"],
  KestrinoPageText: function (control) {
    return kestrinoNewString(Module.page.text(control));
  },
  KestrinoPageSetPosition: function (control, position) {
    Module.page.setPosition(control, position);
  },
  KestrinoPagePosition: function (control) {
    return Module.page.position(control);
  },
  KestrinoPageChecked: function (control) {
    return Module.page.checked(control) ? 1 : 0;
  },
  KestrinoPageCheck: function (control) {
    Module.page.check(control);
  },
  KestrinoPageAlert: function (text) {
    Module.page.alert(UTF8ToString(text));
  },
});
