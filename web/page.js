// The page's script, inside the module's own (it is linked after the module's
// loader): the saver on the whole window, and the settings panel.
//
// Saver mode: the canvas fills the window at its size in device pixels (or
// the size parameter's), stepped on every animation frame; a key that
// produces a character, a mouse button or the wheel, or a pointer move of 3
// pixels on both axes ends it, and the settings show. The settings: the
// dialog's controls, laid out from its table, with the preview ball drawn by
// the core; OK stores the settings in the page's local storage, Cancel
// stores nothing; both go back to the saver. "#settings" in the address
// opens the page on the settings.
//
// Test parameters of the address, as the module names them
// (KestrinoParameterNames; the programs' options, with their ranges): size
// (WxH), seed, the settings' options (balls, radius, mode, restitution), and
// frames: with frames=N the saver stops after N frames and marks the page
// done (data-done="true" on the html element).
(function () {
  "use strict";

  // Both from the module, once it has started.
  var TestParameters = [];
  // The dialog's layout (KestrinoDialog): its controls, numbered in its order.
  var Dialog = null;

  var saverCanvas = document.getElementById("saver");
  var panel = document.getElementById("settings");
  var dialog = document.getElementById("dialog");
  var message = document.getElementById("message");
  var canvases = [saverCanvas, null];
  var images = [null, null];
  var controls = [];
  var params = new URLSearchParams(location.search);
  var state = "loading"; // then "saver", "settings" or "stopped"

  function ratio() { return window.devicePixelRatio || 1; }

  function withText(text, use) {
    var size = lengthBytesUTF8(text) + 1;
    var memory = _malloc(size);
    stringToUTF8(text, memory, size);
    try { return use(memory); } finally { _free(memory); }
  }

  // An ImageData over the picture in the module's memory; made again when
  // the picture or the memory (which grows) changes.
  function imageOf(canvas, rgba, width, height) {
    var image = images[canvas];
    if (!image || image.rgba !== rgba || image.width !== width || image.height !== height ||
        image.data.data.buffer !== HEAPU8.buffer) {
      image = {
        rgba: rgba, width: width, height: height,
        data: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height),
      };
      images[canvas] = image;
    }
    return image.data;
  }

  Module.page = {
    put: function (canvas, rgba, width, height, left, top, right, bottom) {
      var target = canvases[canvas];
      if (!target) return;
      if (target.width !== width || target.height !== height) {
        target.width = width;
        target.height = height;
        target.style.width = width / ratio() + "px";
        target.style.height = height / ratio() + "px";
      }
      target.getContext("2d").putImageData(imageOf(canvas, rgba, width, height), 0, 0,
                                           left, top, right - left, bottom - top);
    },
    cursorHidden: function (hidden) { saverCanvas.style.cursor = hidden ? "none" : ""; },
    storageGet: function (key) {
      try { return window.localStorage.getItem(key); } catch (e) { return null; }
    },
    storageSet: function (key, value) {
      try { window.localStorage.setItem(key, value); return true; } catch (e) { return false; }
    },
    storageRemove: function (key) {
      try { window.localStorage.removeItem(key); } catch (e) { /* storage switched off */ }
    },
    setText: function (control, text) {
      var element = controls[control];
      if (element instanceof HTMLInputElement) element.value = text; else element.textContent = text;
    },
    text: function (control) { return controls[control].value; },
    setPosition: function (control, position) { controls[control].value = String(position); },
    position: function (control) { return Number(controls[control].value); },
    checked: function (control) { return controls[control].checked; },
    check: function (control) { controls[control].checked = true; },
    alert: function (text) { window.alert(text); },
  };

  function showMessage(text) {
    message.textContent = text;
    message.hidden = false;
  }

  // The canvas's size in device pixels: the window's.
  function windowSize() {
    return {
      width: Math.round(window.innerWidth * ratio()),
      height: Math.round(window.innerHeight * ratio()),
    };
  }

  function startSaver() {
    panel.hidden = true;
    message.hidden = true;
    TestParameters.forEach(function (name) {
      if (!params.has(name)) return;
      withText("--" + name, Module._KestrinoArg);
      withText(params.get(name), Module._KestrinoArg);
    });
    var size = windowSize();
    var error = Module._KestrinoStart(size.width, size.height);
    if (error) {
      state = "stopped";
      showMessage(UTF8ToString(error));
      return;
    }
    state = "saver";
    window.requestAnimationFrame(animate);
  }

  function animate() {
    if (state !== "saver") return;
    var frames = Module._KestrinoTick();
    if (frames < 0) {
      document.documentElement.dataset.done = "true";
      return;
    }
    window.requestAnimationFrame(animate);
  }

  // The saver ended: out of full screen, and the settings.
  function endSaver() {
    Module._KestrinoStop();
    saverCanvas.style.cursor = "";
    if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
    history.replaceState(null, "", location.pathname + location.search + "#settings");
    openSettings();
  }

  // Keys that produce a character, as the desktop's key-press event takes
  // them: printable keys, with or without Ctrl, and Enter, Escape,
  // Backspace and Tab.
  function producesCharacter(event) {
    return event.key.length === 1 ||
      ["Enter", "Escape", "Backspace", "Tab"].indexOf(event.key) >= 0;
  }

  document.addEventListener("keydown", function (event) {
    if (state === "saver") {
      if (!producesCharacter(event)) return;
      event.preventDefault();
      if (Module._KestrinoKey()) endSaver();
    } else if (state === "settings") {
      // Enter presses OK, Escape Cancel, whatever has the focus.
      if (event.key === "Enter") { event.preventDefault(); settingsEvent(ofKind("DefaultButton"), 0); }
      if (event.key === "Escape") { event.preventDefault(); settingsEvent(ofKind("CancelButton"), 0); }
    }
  });
  saverCanvas.addEventListener("mousedown", function (event) {
    if (state !== "saver") return;
    event.preventDefault();
    if (Module._KestrinoButton()) endSaver();
  });
  saverCanvas.addEventListener("wheel", function (event) {
    if (state !== "saver") return;
    event.preventDefault();
    if (Module._KestrinoButton()) endSaver();
  }, { passive: false });
  saverCanvas.addEventListener("mousemove", function (event) {
    if (state !== "saver") return;
    var x = Math.round(event.clientX * ratio()), y = Math.round(event.clientY * ratio());
    if (Module._KestrinoPointer(x, y)) endSaver();
  });
  window.addEventListener("resize", function () {
    if (state !== "saver" || params.has("size")) return;
    var size = windowSize();
    Module._KestrinoResize(size.width, size.height);
  });

  // The first control of Kind.
  function ofKind(kind) {
    return Dialog.controls.findIndex(function (c) { return c.kind === kind; });
  }

  function place(element, control, shift) {
    var r = Dialog.controls[control].rect;
    element.style.left = r[0] + "px";
    element.style.top = r[1] - shift + "px";
    element.style.width = r[2] - r[0] + "px";
    element.style.height = r[3] - r[1] + "px";
    dialog.appendChild(element);
    controls[control] = element;
    return element;
  }

  // Each control by its kind, as the page has it, its events going to the
  // module; null for a kind the page does not show.
  var Makers = {
    GroupBox: function (c) {
      var element = document.createElement("fieldset");
      var legend = document.createElement("legend");
      legend.textContent = Dialog.controls[c].caption;
      element.appendChild(legend);
      return { element: element, control: element };
    },
    SpinField: function (c) {
      var element = spinField(c);
      return { element: element, control: element.querySelector("input") };
    },
    RadioButton: function (c) {
      var element = document.createElement("label");
      var radio = document.createElement("input");
      radio.type = "radio";
      radio.name = Dialog.controls[c].setting;
      radio.addEventListener("click", settingsEvent.bind(null, c, 0));
      element.appendChild(radio);
      element.appendChild(document.createTextNode(Dialog.controls[c].caption));
      return { element: element, control: radio };
    },
    ScrollBar: function (c) {
      var element = document.createElement("input");
      element.type = "range";
      element.min = String(Dialog.controls[c].min);
      element.max = String(Dialog.controls[c].max);
      element.step = "1";
      element.addEventListener("input", settingsEvent.bind(null, c, 0));
      return { element: element, control: element };
    },
    Label: function () {
      var element = document.createElement("span");
      return { element: element, control: element };
    },
    Picture: function () {
      var element = document.createElement("canvas");
      element.setAttribute("aria-label", "Preview");
      canvases[1] = element;
      return { element: element, control: element };
    },
    DefaultButton: pushButton,
    CancelButton: pushButton,
  };

  function pushButton(c) {
    var element = document.createElement("button");
    element.type = "button";
    element.textContent = Dialog.controls[c].caption;
    element.addEventListener("click", settingsEvent.bind(null, c, 0));
    return { element: element, control: element };
  }

  // The dialog's controls at the layout's places, in its order, which is the
  // tab order. The controls the page does not show (the Monitors choice
  // means nothing in a browser) leave their rows, and the controls below
  // close up.
  function buildDialog() {
    var all = Dialog.controls;
    // What each control moves up by: the rows of the hidden group boxes
    // above it, each from its top to the next shown control's.
    var gaps = all.filter(function (g) { return g.kind === "GroupBox" && !g.shown; })
      .map(function (g) {
        var below = all.filter(function (c) { return c.shown && c.rect[1] > g.rect[1]; })
          .map(function (c) { return c.rect[1]; });
        return { top: g.rect[1], size: Math.min.apply(null, below.concat([Dialog.height])) - g.rect[1] };
      });
    function shiftOf(top) {
      return gaps.reduce(function (sum, gap) { return top >= gap.top ? sum + gap.size : sum; }, 0);
    }
    dialog.style.width = Dialog.width + "px";
    dialog.style.height = Dialog.height - shiftOf(Dialog.height) + "px";
    all.forEach(function (c, index) {
      var make = Makers[c.kind];
      if (!c.shown || !make) return;
      var made = make(index);
      place(made.element, index, shiftOf(c.rect[1]));
      controls[index] = made.control;
    });
    labelFields();
  }

  // Each field is named by a label element: the caption of its group box,
  // whose legend becomes that label, so that a click on the caption goes to
  // the field. (A radio button is labelled by its own caption.)
  function labelFields() {
    Dialog.controls.forEach(function (c, index) {
      var field = controls[index];
      if (!(field instanceof HTMLInputElement) || field.type === "radio") return;
      var group = Dialog.controls.findIndex(function (g) {
        return g.kind === "GroupBox" && g.caption === c.group;
      });
      var legend = group >= 0 && controls[group] ? controls[group].querySelector("legend") : null;
      if (!legend || legend.querySelector("label")) return;
      field.id = "field-" + index;
      var label = document.createElement("label");
      label.htmlFor = field.id;
      label.textContent = c.group;
      legend.replaceChildren(label);
    });
  }

  // A number field with up and down arrows at its right (its label comes
  // with the group box's: labelFields).
  function spinField(c) {
    var box = document.createElement("div");
    box.className = "spin";
    var input = document.createElement("input");
    input.type = "text";
    var arrows = document.createElement("span");
    arrows.style.width = "16px";
    [["\u25b2", 1, "up"], ["\u25bc", -1, "down"]].forEach(function (a) {
      var button = document.createElement("button");
      button.type = "button";
      button.tabIndex = -1;
      button.textContent = a[0];
      button.setAttribute("aria-label", Dialog.controls[c].group + " " + a[2]);
      button.addEventListener("click", settingsEvent.bind(null, c, a[1]));
      arrows.appendChild(button);
    });
    box.appendChild(input);
    box.appendChild(arrows);
    return box;
  }

  function openSettings() {
    state = "settings";
    if (controls.length === 0) buildDialog();
    var picture = Dialog.controls[ofKind("Picture")].rect;
    panel.hidden = false;
    Module._KestrinoOpenSettings(Math.round((picture[2] - picture[0]) * ratio()));
    document.documentElement.dataset.settings = "open";
  }

  function closeSettings() {
    panel.hidden = true;
    document.documentElement.dataset.settings = "closed";
    history.replaceState(null, "", location.pathname + location.search);
  }

  // Control clicked or changed, or (step 1 or -1) a spin field's arrow.
  function settingsEvent(control, step) {
    if (state !== "settings") return;
    if (Module._KestrinoSettingsEvent(control, step)) {
      closeSettings();
      startSaver();
    }
  }

  document.getElementById("run").addEventListener("click", function () {
    if (state !== "settings") return;
    Module._KestrinoSettingsEvent(ofKind("CancelButton"), 0);
    closeSettings();
    var started = document.documentElement.requestFullscreen
      ? document.documentElement.requestFullscreen() : Promise.resolve();
    // The window has its full-screen size once the promise settles.
    started.catch(function () {}).then(startSaver);
  });

  // "#settings" put in the address while the saver runs opens them.
  window.addEventListener("hashchange", function () {
    if (location.hash !== "#settings" || state === "settings" || state === "loading") return;
    if (state === "saver") Module._KestrinoStop();
    saverCanvas.style.cursor = "";
    openSettings();
  });

  Module.onRuntimeInitialized = function () {
    TestParameters = JSON.parse(UTF8ToString(Module._KestrinoParameterNames()));
    Dialog = JSON.parse(UTF8ToString(Module._KestrinoDialog()));
    if (location.hash === "#settings") openSettings(); else startSaver();
  };
})();
