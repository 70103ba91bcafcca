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
// Test parameters of the address (as the programs' options, with their
// ranges): seed, size (WxH), balls, radius, mode, restitution, and frames:
// with frames=N the saver stops after N frames and marks the page done
// (data-done="true" on the html element).
(function () {
  "use strict";

  var TestParameters = ["seed", "size", "balls", "radius", "mode", "restitution", "frames"];
  // The dialog's controls by name, numbered as the module numbers them
  // (KestrinoControlNames), once it has started.
  var Control = null;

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
      if (event.key === "Enter") { event.preventDefault(); settingsEvent(Control.Ok, 0); }
      if (event.key === "Escape") { event.preventDefault(); settingsEvent(Control.Cancel, 0); }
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

  function rectOf(control) {
    return [0, 1, 2, 3].map(function (part) { return Module._KestrinoControlRect(control, part); });
  }

  function place(element, control, shift) {
    var r = rectOf(control);
    element.style.left = r[0] + "px";
    element.style.top = r[1] - shift + "px";
    element.style.width = r[2] - r[0] + "px";
    element.style.height = r[3] - r[1] + "px";
    dialog.appendChild(element);
    controls[control] = element;
    return element;
  }

  function caption(control) { return UTF8ToString(Module._KestrinoControlCaption(control)); }

  // The dialog's controls at the table's places, in its tab order; the
  // Monitors choice means nothing in a browser, and the controls below it
  // take its place.
  function buildDialog() {
    var monitors = rectOf(Control.MonitorsGroup), ok = rectOf(Control.Ok);
    var gap = ok[1] - monitors[1];
    var count = Module._KestrinoControlCount();
    var client = rectOf(count);
    dialog.style.width = client[2] + "px";
    dialog.style.height = client[3] - gap + "px";
    for (var c = 0; c < count; ++c) {
      if (c === Control.MonitorsGroup || c === Control.MonitorsChoice) continue;
      var shift = rectOf(c)[1] >= monitors[1] ? gap : 0;
      var element;
      if (c === Control.BallSizeGroup || c === Control.ShadingGroup ||
          c === Control.NumBallsGroup || c === Control.RestitutionGroup) {
        element = document.createElement("fieldset");
        var legend = document.createElement("legend");
        legend.textContent = caption(c);
        element.appendChild(legend);
        place(element, c, shift);
      } else if (c === Control.SizeField || c === Control.NumBallsField) {
        element = spinField(c);
        place(element, c, shift);
        controls[c] = element.querySelector("input");
      } else if (c >= Control.FlatRadio && c <= Control.WireRadio) {
        element = document.createElement("label");
        var radio = document.createElement("input");
        radio.type = "radio";
        radio.name = "shading";
        radio.addEventListener("click", settingsEvent.bind(null, c, 0));
        element.appendChild(radio);
        element.appendChild(document.createTextNode(caption(c)));
        place(element, c, shift);
        controls[c] = radio;
      } else if (c === Control.Picture) {
        element = document.createElement("canvas");
        element.setAttribute("aria-label", "Preview");
        place(element, c, shift);
        canvases[1] = element;
      } else if (c === Control.Ok || c === Control.Cancel) {
        element = document.createElement("button");
        element.type = "button";
        element.textContent = caption(c);
        element.addEventListener("click", settingsEvent.bind(null, c, 0));
        place(element, c, shift);
      } else if (c === Control.RestitutionScroll) {
        element = document.createElement("input");
        element.type = "range";
        element.min = String(Module._KestrinoControlRange(c, 0));
        element.max = String(Module._KestrinoControlRange(c, 1));
        element.step = "1";
        element.setAttribute("aria-label", "Ball Restitution");
        element.addEventListener("input", settingsEvent.bind(null, c, 0));
        place(element, c, shift);
      } else if (c === Control.RestitutionLabel) {
        place(document.createElement("span"), c, shift);
      }
    }
  }

  // A number field with up and down arrows at its right.
  function spinField(c) {
    var box = document.createElement("div");
    box.className = "spin";
    var input = document.createElement("input");
    input.type = "text";
    input.setAttribute("aria-label", c === Control.SizeField ? "Ball Size" : "Num Balls");
    var arrows = document.createElement("span");
    arrows.style.width = "16px";
    [["\u25b2", 1], ["\u25bc", -1]].forEach(function (a) {
      var button = document.createElement("button");
      button.type = "button";
      button.tabIndex = -1;
      button.textContent = a[0];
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
    var picture = rectOf(Control.Picture);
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
    Module._KestrinoSettingsEvent(Control.Cancel, 0);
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
    Control = JSON.parse(UTF8ToString(Module._KestrinoControlNames()));
    if (location.hash === "#settings") openSettings(); else startSaver();
  };
})();
