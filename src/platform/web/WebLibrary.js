// The functions WebPage.h declares. Each hands its request to the page's
// script, which sets Module.page before the module starts (web/page.js).
mergeInto(LibraryManager.library, {
  KestrinoPagePut: function (canvas, rgba, width, height, left, top, right, bottom) {
    Module.page.put(canvas, rgba, width, height, left, top, right, bottom);
  },
  KestrinoPageCursorHidden: function (hidden) {
    Module.page.cursorHidden(hidden !== 0);
  },
  KestrinoPageStorageGet: function (key) {
    var value = Module.page.storageGet(UTF8ToString(key));
    if (value === null) return 0;
    var size = lengthBytesUTF8(value) + 1;
    var text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
  },
  KestrinoPageStorageSet: function (key, value) {
    return Module.page.storageSet(UTF8ToString(key), UTF8ToString(value)) ? 1 : 0;
  },
  KestrinoPageSetText: function (control, text) {
    Module.page.setText(control, UTF8ToString(text));
  },
  KestrinoPageText: function (control) {
    var value = Module.page.text(control);
    var size = lengthBytesUTF8(value) + 1;
    var text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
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
