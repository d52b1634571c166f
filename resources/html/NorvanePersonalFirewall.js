// The main page's script. The program fills the page through the RLX_
// functions below (every argument a string) and the page asks the program
// for everything else through window.external. Texts from the program are
// put in as text; the news and the alert texts carry formatting markup and
// go through an allow-list sanitiser first, so nothing from them can run.
"use strict";

// View codes of ChangeCtrlType: which native list the program shows.
var HIDE_ALL = "0";
var SHOW_ACTIVE_CONN = "1";
var SHOW_APP_CTRL_RULE = "2";
var SHOW_STATS = "3";
var SHOW_NW_CTRL_RULE = "4";
var SHOW_ALERTS = "5";
var SHOW_SESSIONS = "6";

// Learning categories of fnRunWizard.
var WIZ_LEARN_APP = "1";
var WIZ_LEARN_BOOT = "2";
var WIZ_LEARN_BROWSER = "3";
var WIZ_LEARN_EMAIL = "4";
var WIZ_LEARN_IM = "5";
var WIZ_LEARN_AUTOUP = "6";
var WIZ_LEARN_GAME = "7";
var WIZ_LEARN_KNOWN_APPS = "8";

// Add codes of fnCfgAddNew.
var ADD_APP_RULE = "1";
var ADD_NW_RULE = "2";
var ADD_TRUSTED_APP = "3";
var ADD_BANNED_APP = "4";
var ADD_ZONES = "5";

// Level codes of fnSetFirewallStatus.
var FW_DISALLOW_ALL_ACTIVITIES = "1";
var FW_RUN_NORMAL = "2";
var FW_ALLOW_ALL_ACTIVITIES = "3";

var RlxPage = (function () {
  // ---- calls to the program ----------------------------------------------
  function callProgram(method) {
    var external = window.external;
    if (!external || typeof external[method] !== "function") return;
    external[method].apply(external, Array.prototype.slice.call(arguments, 1));
  }

  function $(id) { return document.getElementById(id); }
  function text(value) { return value === undefined || value === null ? "" : String(value); }
  function clear(node) { while (node.firstChild) node.removeChild(node.firstChild); }
  function element(tag, className, content) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (content !== undefined) node.textContent = content;
    return node;
  }
  var SVG_NS = "http://www.w3.org/2000/svg";
  function svgElement(tag, attributes) {
    var node = document.createElementNS(SVG_NS, tag);
    for (var name in attributes) node.setAttribute(name, attributes[name]);
    return node;
  }
  // A share in per cent as the program sends it ("12.5"), held to 0..100.
  function share(value) {
    var number = parseFloat(value);
    if (!isFinite(number) || number < 0) return 0;
    return number > 100 ? 100 : number;
  }
  function percentText(number) { return number.toFixed(1) + " %"; }
  // The file name of a Windows-form path.
  function fileName(path) {
    var cut = path.lastIndexOf("\\");
    return cut >= 0 && cut < path.length - 1 ? path.substring(cut + 1) : path;
  }
  function keyValueTable(rows) {
    var table = element("table", "kv");
    rows.forEach(function (row) {
      var tr = table.insertRow();
      var key = tr.insertCell();
      key.className = "k";
      key.textContent = row[0];
      var value = tr.insertCell();
      if (row[1] instanceof Node) value.appendChild(row[1]);
      else value.textContent = row[1];
    });
    return table;
  }

  // ---- the sanitiser of formatting markup --------------------------------
  // Elements kept, each with the attributes it may keep; other elements are
  // replaced by their content, except those whose content is never text.
  var KEPT = {
    B: [], STRONG: [], I: [], EM: [], U: [], S: [], SMALL: [], BIG: [], SUB: [], SUP: [],
    BR: [], HR: [], P: [], DIV: [], SPAN: [], CENTER: [], BLOCKQUOTE: [], PRE: [],
    UL: [], OL: [], LI: [], H1: [], H2: [], H3: [], H4: [], H5: [], H6: [],
    FONT: ["color", "size"], A: ["href", "title"]
  };
  var DROPPED_WITH_CONTENT = {
    SCRIPT: 1, STYLE: 1, IFRAME: 1, FRAME: 1, FRAMESET: 1, OBJECT: 1, EMBED: 1, APPLET: 1,
    NOSCRIPT: 1, NOEMBED: 1, NOFRAMES: 1, TEMPLATE: 1, TITLE: 1, HEAD: 1, META: 1, LINK: 1,
    BASE: 1, TEXTAREA: 1, SELECT: 1, OPTION: 1, SVG: 1, MATH: 1, CANVAS: 1, AUDIO: 1, VIDEO: 1
  };
  var ATTRIBUTE_CHECKS = {
    // Only web addresses: no script, data or file links.
    href: function (value) { return /^https?:\/\/[^\s"'<>\\]+$/i.test(value); },
    color: function (value) { return /^(#[0-9a-f]{3}|#[0-9a-f]{6}|[a-z]{3,20})$/i.test(value); },
    size: function (value) { return /^[+-]?[1-7]$/.test(value); },
    title: function () { return true; }
  };
  var MAX_DEPTH = 40;

  function copyAllowed(source, target, depth) {
    for (var child = source.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === Node.TEXT_NODE) {
        target.appendChild(document.createTextNode(child.data));
        continue;
      }
      if (child.nodeType !== Node.ELEMENT_NODE) continue;  // comments and the like
      var tag = child.tagName.toUpperCase();
      if (DROPPED_WITH_CONTENT[tag]) continue;
      if (depth >= MAX_DEPTH) {
        target.appendChild(document.createTextNode(child.textContent));
        continue;
      }
      var allowed = Object.prototype.hasOwnProperty.call(KEPT, tag) && child.namespaceURI === "http://www.w3.org/1999/xhtml"
          ? KEPT[tag] : null;
      if (allowed === null) {
        copyAllowed(child, target, depth + 1);
        continue;
      }
      var copy = document.createElement(tag.toLowerCase());
      allowed.forEach(function (name) {
        var value = child.getAttribute(name);
        if (value !== null && ATTRIBUTE_CHECKS[name](value.trim())) copy.setAttribute(name, value.trim());
      });
      copyAllowed(child, copy, depth + 1);
      target.appendChild(copy);
    }
  }

  // A fragment of this document holding the formatting of `markup` and
  // nothing else. The markup is parsed into an inert document (nothing in
  // it loads or runs) and rebuilt element by element from the allow-list.
  function sanitiseMarkup(markup) {
    var fragment = document.createDocumentFragment();
    var parsed = new DOMParser().parseFromString("<!DOCTYPE html><html><body>" + text(markup), "text/html");
    if (parsed.body) copyAllowed(parsed.body, fragment, 0);
    return fragment;
  }
  function setMarkup(node, markup) {
    clear(node);
    node.appendChild(sanitiseMarkup(markup));
  }

  // ---- views ---------------------------------------------------------------
  // Each view: the list the program lays over the page (null: none) and
  // its help section and subsection.
  var activityList = SHOW_ACTIVE_CONN;
  var VIEWS = {
    summary: {list: null, help: ["1", "1"]},
    activity: {list: function () { return activityList; }, help: ["2", "1"]},
    statistics: {list: SHOW_STATS, help: ["2", "2"]},
    alerts: {list: SHOW_ALERTS, help: ["2", "3"]},
    configuration: {list: null, help: ["3", "1"]},
    apprules: {list: SHOW_APP_CTRL_RULE, help: ["3", "2"]},
    netrules: {list: SHOW_NW_CTRL_RULE, help: ["3", "3"]},
    advanced: {list: null, help: ["3", "4"]},
    about: {list: null, help: ["4", "1"]}
  };
  var currentView = null;

  function listOf(name) {
    var list = VIEWS[name].list;
    return typeof list === "function" ? list() : list;
  }

  // Shows the list of the current view (or none): the program hides every
  // list on "0" and then shows the one asked for, so exactly one is visible.
  function showList() {
    var list = listOf(currentView);
    var area = $("listArea");
    area.classList.toggle("shown", list !== null);
    area.classList.toggle("tall", list === SHOW_SESSIONS);
    callProgram("ChangeCtrlType", HIDE_ALL);
    if (list !== null) callProgram("ChangeCtrlType", list);
  }

  function showView(name) {
    if (!VIEWS.hasOwnProperty(name) || name === currentView) return;
    currentView = name;
    Array.prototype.forEach.call(document.querySelectorAll(".view"), function (view) {
      view.classList.toggle("shown", view.id === "view-" + name);
    });
    Array.prototype.forEach.call(document.querySelectorAll(".navItem[data-view]"), function (item) {
      item.classList.toggle("active", item.getAttribute("data-view") === name);
    });
    showList();
  }

  function showActivity(list) {
    if (list === activityList) return;
    activityList = list;
    $("activityConnections").classList.toggle("on", list === SHOW_ACTIVE_CONN);
    $("activitySessions").classList.toggle("on", list === SHOW_SESSIONS);
    $("activityInfoRow").hidden = list === SHOW_SESSIONS;
    $("sessionsNote").hidden = list !== SHOW_SESSIONS;
    if (currentView === "activity") showList();
  }

  function askHelp(help) { callProgram("fnF1Pressed", help[0], help[1]); }

  // ---- security level --------------------------------------------------------
  // Slider values of the program: "0" High (closed), "1" Custom (normal),
  // "2" Low (open).
  var LEVELS = {
    "0": {name: "High", stop: "levelHigh", shield: "high", code: FW_DISALLOW_ALL_ACTIVITIES,
          status: "firewall closed - no connections approved"},
    "1": {name: "Custom", stop: "levelCustom", shield: "custom", code: FW_RUN_NORMAL,
          status: "firewall operating normally"},
    "2": {name: "Low", stop: "levelLow", shield: "low", code: FW_ALLOW_ALL_ACTIVITIES,
          status: "firewall open - all connections approved"}
  };
  function showLevel(value) {
    var level = LEVELS.hasOwnProperty(value) ? LEVELS[value] : null;
    Object.keys(LEVELS).forEach(function (key) {
      var stop = $(LEVELS[key].stop);
      stop.classList.toggle("on", LEVELS[key] === level);
      stop.setAttribute("aria-checked", LEVELS[key] === level ? "true" : "false");
    });
    $("bannerLevelName").textContent = level ? level.name : "-";
    $("bannerLogo").setAttribute("data-level", level ? level.shield : "");
    $("levelStatus").textContent = level ? level.status : "";
  }
  function chooseLevel(value) {
    showLevel(value);
    callProgram("fnSetFirewallStatus", LEVELS[value].code);
  }

  // ---- summary ---------------------------------------------------------------
  var PROTOCOLS = [
    {name: "TCP", colour: "#1f4f8f"}, {name: "UDP", colour: "#4E9AC4"},
    {name: "ICMP", colour: "#f2b632"}, {name: "Other", colour: "#7fb24a"}
  ];
  function drawProtocols(shares) {
    var donut = $("protocolDonut");
    var legend = $("protocolLegend");
    clear(donut);
    clear(legend);
    var values = text(shares).split("|").slice(0, 4).map(share);
    while (values.length < 4) values.push(0);
    var total = values.reduce(function (a, b) { return a + b; }, 0);
    $("protocolEmpty").hidden = total > 0;
    if (total <= 0) return;
    var radius = 36;
    var circumference = 2 * Math.PI * radius;
    donut.appendChild(svgElement("circle", {cx: 48, cy: 48, r: radius, fill: "none", stroke: "#e8eff7", "stroke-width": 18}));
    var offset = 0;
    values.forEach(function (value, i) {
      var length = circumference * value / total;
      if (length > 0) {
        donut.appendChild(svgElement("circle", {
          cx: 48, cy: 48, r: radius, fill: "none", stroke: PROTOCOLS[i].colour, "stroke-width": 18,
          "stroke-dasharray": length + " " + (circumference - length),
          "stroke-dashoffset": String(-offset), transform: "rotate(-90 48 48)", "class": "protocolSlice"
        }));
      }
      offset += length;
      var row = element("div", "legendRow");
      var swatch = element("span", "swatch");
      swatch.style.background = PROTOCOLS[i].colour;
      row.appendChild(swatch);
      row.appendChild(document.createTextNode(PROTOCOLS[i].name));
      row.appendChild(element("span", "legendValue", percentText(value)));
      legend.appendChild(row);
    });
  }

  function drawApplications(records) {
    var graph = $("appGraph");
    clear(graph);
    var items = text(records).split("~").filter(function (r) { return r !== ""; }).slice(0, 4).map(function (record) {
      var cut = record.lastIndexOf("|");
      return cut < 0 ? {path: record, share: 0} : {path: record.substring(0, cut), share: share(record.substring(cut + 1))};
    });
    if (items.length === 0) {
      graph.appendChild(element("div", "graphEmpty", "No application traffic yet."));
      return;
    }
    items.forEach(function (item, i) {
      var row = element("div", "appRow");
      row.title = item.path;
      var line = element("div", "appLine");
      line.appendChild(element("span", "appShare", percentText(item.share)));
      line.appendChild(element("span", "appName", fileName(item.path)));
      row.appendChild(line);
      var bar = svgElement("svg", {"class": "appBar", height: 8});
      bar.appendChild(svgElement("rect", {"class": "barTrack", x: 0, y: 0, width: "100%", height: 8, rx: 2}));
      bar.appendChild(svgElement("rect", {"class": "barFill c" + i, x: 0, y: 0, width: item.share + "%", height: 8, rx: 2}));
      row.appendChild(bar);
      graph.appendChild(row);
    });
  }

  function showAlertCount(count) {
    var number = parseInt(count, 10);
    if (!isFinite(number) || number < 0) number = 0;
    $("alertCount").textContent = String(number);
    $("alertCount").classList.toggle("none", number === 0);
    $("alertCountLabel").textContent = number === 1 ? "alert today" : "alerts today";
    var badge = $("navAlertBadge");
    badge.hidden = number === 0;
    badge.textContent = number > 999 ? "999+" : String(number);
  }

  // The last three high-priority alerts, newest first; an empty text (the
  // alerts were cleared) empties the list.
  var recentAlerts = [];
  function showRecentAlerts() {
    var box = $("recentAlertLines");
    clear(box);
    if (recentAlerts.length === 0) {
      box.appendChild(element("div", "muted", "No high-priority alerts."));
      return;
    }
    recentAlerts.forEach(function (markup) {
      var line = element("div", "alertLine");
      setMarkup(line, markup);
      box.appendChild(line);
    });
  }
  function addRecentAlert(markup) {
    if (text(markup) === "") recentAlerts = [];
    else recentAlerts = [text(markup)].concat(recentAlerts).slice(0, 3);
    showRecentAlerts();
  }

  function showAdapters(records) {
    var box = $("adapterList");
    clear(box);
    var adapters = text(records).split("~").filter(function (r) { return r.trim() !== ""; });
    if (adapters.length === 0) {
      box.appendChild(element("div", "muted", "No active adapter."));
      return;
    }
    adapters.forEach(function (record) {
      var f = record.split("|");
      var adapter = element("div", "adapter");
      var name = element("div", "adapterName", text(f[0]));
      name.title = text(f[0]);
      adapter.appendChild(name);
      adapter.appendChild(element("div", "adapterLine", text(f[1]) + " / " + text(f[2])));
      adapter.appendChild(element("div", "adapterLine muted", text(f[3]) + ", " + text(f[4])));
      box.appendChild(adapter);
    });
  }

  function memoryCell(available, total) {
    var cell = document.createDocumentFragment();
    var free = parseInt(available, 10);
    var all = parseInt(total, 10);
    cell.appendChild(document.createTextNode(text(available) + " MB free of " + text(total) + " MB"));
    if (isFinite(free) && isFinite(all) && all > 0) {
      var used = Math.max(0, Math.min(100, 100 - free * 100 / all));
      var bar = svgElement("svg", {"class": "memBar", height: 5});
      bar.appendChild(svgElement("rect", {"class": "barTrack", x: 0, y: 0, width: "100%", height: 5, rx: 2}));
      bar.appendChild(svgElement("rect", {"class": "barFill c1", x: 0, y: 0, width: used.toFixed(1) + "%", height: 5, rx: 2}));
      cell.appendChild(bar);
    }
    return cell;
  }
  function showHardware(fields) {
    var f = text(fields).split("|");
    var box = $("hardwareBody");
    clear(box);
    if (text(fields) === "") {
      box.appendChild(element("div", "muted", "Reading the system information..."));
      return;
    }
    var facts = element("div", "hardwareFacts");
    [["System", text(f[0])],
     ["Processors", text(f[1]) + (f[2] ? " x " + f[2] : "")],
     ["Physical memory", memoryCell(f[3], f[4])],
     ["Virtual memory", memoryCell(f[5], f[6])]].forEach(function (fact) {
      var node = element("div", "fact");
      node.appendChild(element("div", "k", fact[0]));
      var value = element("div", "v");
      if (fact[1] instanceof Node) value.appendChild(fact[1]);
      else value.textContent = fact[1];
      value.title = value.textContent;
      node.appendChild(value);
      facts.appendChild(node);
    });
    box.appendChild(facts);
  }

  function showNews(markup) {
    var box = $("newsBody");
    if (text(markup).trim() === "") {
      clear(box);
      box.appendChild(element("div", "muted", "No news yet."));
      return;
    }
    setMarkup(box, markup);
  }

  // ---- information boxes -----------------------------------------------------
  var SOURCES = {"1": "from the application database", "2": "from the program's version information"};
  function showApplicationInfo(area, status, records) {
    var activity = area === "1";
    var box = activity ? $("activityInfo") : $("statsInfo");
    var source = activity ? $("activitySource") : $("statsSource");
    clear(box);
    source.textContent = "";
    var list = text(records).split("^").filter(function (r) { return r !== ""; });
    if (list.length === 0) {
      box.appendChild(element("div", "muted", activity
          ? "Select a connection in the list to see information about its program."
          : "Select an entry in the list to see information about it."));
      return;
    }
    var known = status === "1" || status === "2";
    if (known) source.textContent = SOURCES[status];
    list.forEach(function (record) {
      var f = record.split("|");
      var value = function (i) { return known ? text(f[i]) : "Not Available"; };
      var table = element("table", "kv");
      var cells = function (tr, key, content, span) {
        tr.appendChild(element("td", "k", key));
        var cell = element("td", span ? "wide" : "", content);
        if (span) cell.colSpan = span;
        tr.appendChild(cell);
      };
      var first = table.insertRow();
      cells(first, "Program", text(f[0]), 5);
      var second = table.insertRow();
      cells(second, "Version", value(1));
      cells(second, "Company", value(2));
      cells(second, "Security risk", value(3));
      var third = table.insertRow();
      cells(third, "Description", value(4), 5);
      var block = element("div", "infoRecord");
      block.appendChild(table);
      box.appendChild(block);
    });
  }

  function showAlertDescription(markup) {
    var box = $("alertDescr");
    if (text(markup) === "") {
      clear(box);
      box.appendChild(element("div", "muted", "Select an alert in the list to see its description."));
      return;
    }
    setMarkup(box, markup);
  }

  // ---- advanced settings -----------------------------------------------------
  // The sixteen fields of the settings text, in order: f1..f9 numbers,
  // f10, f11 check boxes, f12, f13 numbers, f14..f16 check boxes.
  var FIELD_COUNT = 16;
  var lastSettings = "";
  function isCheckField(i) { return i === 10 || i === 11 || i >= 14; }
  function fillSettings(settings) {
    var f = text(settings).split("|");
    for (var i = 1; i <= FIELD_COUNT; ++i) {
      var input = $("f" + i);
      var value = text(f[i - 1]);
      if (isCheckField(i)) input.checked = value === "1";
      else input.value = value;
      input.classList.remove("invalid");
    }
    showSettingsMessage("", false);
  }
  function showSettingsMessage(message, ok) {
    var line = $("advancedMessage");
    line.textContent = message;
    line.classList.toggle("ok", !!ok);
  }
  // The settings text of the form, or null (with the first bad field
  // marked) when a number is not a whole number within its field's range.
  function readSettings() {
    var fields = [];
    var firstBad = null;
    for (var i = 1; i <= FIELD_COUNT; ++i) {
      var input = $("f" + i);
      if (isCheckField(i)) {
        fields.push(input.checked ? "1" : "0");
        continue;
      }
      var value = input.value.trim();
      var min = Number(input.getAttribute("data-min"));
      var max = Number(input.getAttribute("data-max"));
      var good = /^[0-9]{1,10}$/.test(value) && Number(value) >= min && Number(value) <= max;
      input.classList.toggle("invalid", !good);
      if (!good && firstBad === null) firstBad = input;
      fields.push(good ? String(Number(value)) : value);
    }
    if (firstBad !== null) {
      showSettingsMessage("Enter a whole number from " + firstBad.getAttribute("data-min") + " to " +
                          firstBad.getAttribute("data-max") + ".", false);
      firstBad.focus();
      return null;
    }
    return fields.join("|");
  }
  function applySettings() {
    var settings = readSettings();
    if (settings === null) return;
    callProgram("fnCfgMiscPassValues", "1", settings);
    lastSettings = settings;
    showSettingsMessage("The settings were applied.", true);
  }

  // ---- wiring ----------------------------------------------------------------
  function on(id, handler) { $(id).addEventListener("click", handler); }
  function onEach(selector, handler) {
    Array.prototype.forEach.call(document.querySelectorAll(selector), function (node) {
      node.addEventListener("click", function (event) { handler(node, event); });
    });
  }

  function wire() {
    onEach(".navItem[data-view]", function (node) { showView(node.getAttribute("data-view")); });
    onEach("[data-goto]", function (node) { showView(node.getAttribute("data-goto")); });
    on("navBasics", function () { askHelp(["0", "0"]); });
    onEach(".helpButton", function () { askHelp(VIEWS[currentView].help); });

    onEach(".levelStop", function (node) { chooseLevel(node.getAttribute("data-level")); });
    on("protocolRefresh", function () { callProgram("fnShowProtocolGraph"); });
    on("hardwareRefresh", function () { callProgram("fnShowHardwareInfo"); });

    on("activityConnections", function () { showActivity(SHOW_ACTIVE_CONN); });
    on("activitySessions", function () { showActivity(SHOW_SESSIONS); });
    $("statsMode").addEventListener("change", function () {
      callProgram("ChangeRptStatsDataType", Number($("statsMode").value));
    });
    $("statsPeriod").addEventListener("change", function () {
      callProgram("ChangeRptStatsPeriod", Number($("statsPeriod").value));
    });
    on("alertViewLog", function () { callProgram("fnAlertViewLog"); });
    on("alertClearLog", function () { callProgram("fnAlertClearLog"); });
    $("alertLogSize").addEventListener("change", function () {
      callProgram("fnAlertSizeSelectionLog", $("alertLogSize").value);
    });

    onEach("[data-add]", function (node) { callProgram("fnCfgAddNew", node.getAttribute("data-add")); });
    onEach("[data-wizard]", function (node) { callProgram("fnRunWizard", node.getAttribute("data-wizard")); });
    on("appRuleAdd", function () { callProgram("fnCfgAppAddRule"); });
    on("appRuleEdit", function () { callProgram("fnCfgAppEditRule"); });
    on("appRuleRemove", function () { callProgram("fnCfgAppRemoveRule"); });
    on("netRuleAdd", function () { callProgram("fnCfgNWAddRule"); });
    on("netRuleEdit", function () { callProgram("fnCfgNWEditRule"); });
    on("netRuleRemove", function () { callProgram("fnCfgNWRemoveRule"); });
    on("netRuleUp", function () { callProgram("fnCfgNWMoveUpRule"); });
    on("netRuleDown", function () { callProgram("fnCfgNWMoveDownRule"); });

    $("advancedForm").addEventListener("submit", function (event) {
      event.preventDefault();
      applySettings();
    });
    on("advancedCancel", function () { fillSettings(lastSettings); });
    on("advancedDefaults", function () {
      callProgram("fnCfgMiscPassValues", "2", "");
      showSettingsMessage("", false);
    });
    on("aboutMore", function () { callProgram("fnAbout"); });
    // No text selection, context menu or dragging in a dialog's page.
    document.addEventListener("contextmenu", function (event) { event.preventDefault(); });
    document.addEventListener("dragstart", function (event) { event.preventDefault(); });
  }

  // The page as it stands before the program has sent anything.
  function start() {
    wire();
    currentView = "summary";
    $("view-summary").classList.add("shown");
    document.querySelector('.navItem[data-view="summary"]').classList.add("active");
    showLevel("");
    drawProtocols("");
    drawApplications("");
    showRecentAlerts();
    showAdapters("");
    showHardware("");
    showNews("");
    showApplicationInfo("1", "0", "");
    showApplicationInfo("0", "0", "");
    showAlertDescription("");
  }
  start();

  return {
    showApplicationInfo: showApplicationInfo,
    showLevel: showLevel,
    showAlertDescription: showAlertDescription,
    fillSettings: function (settings) { lastSettings = text(settings); fillSettings(settings); },
    showAdapters: showAdapters,
    drawProtocols: drawProtocols,
    showAlertCount: showAlertCount,
    drawApplications: drawApplications,
    showHardware: showHardware,
    askHelp: function () { askHelp(VIEWS[currentView].help); },
    showNews: showNews,
    addRecentAlert: addRecentAlert,
    showView: showView
  };
})();

// ---- page functions the program calls (every argument a string) -----------

// area "1": the Activity information box, else the Statistics one; status
// "0" no file information, "1" application database, "2" version resource;
// records ended by "^", fields path|version|company|risk|description.
function RLX_fnSetApplicationInfoCnts(area, status, text) { RlxPage.showApplicationInfo(area, status, text); }
// "0" High, "1" Custom, "2" Low.
function RLX_fnInitializeFirewallStatus(sliderValue) { RlxPage.showLevel(sliderValue); }
// The selected alert's description (markup).
function RLX_fnSetAlertLargeDescr(text) { RlxPage.showAlertDescription(text); }
// The sixteen "|"-separated fields of the advanced settings.
function RLX_fnCfgMiscSetInitialValues(settings) { RlxPage.fillSettings(settings); }
// Adapters joined by "~": description|address|mask|type|MAC.
function RLX_fnDefAdptrDisp(adapters) { RlxPage.showAdapters(adapters); }
// TCP|UDP|ICMP|other shares in per cent.
function RLX_fnDrawSummTrafficNWGraph(shares) { RlxPage.drawProtocols(shares); }
// The number of alerts.
function RLX_fnSummaryContentAlerts(count) { RlxPage.showAlertCount(count); }
// path|share records joined by "~", largest first; the first four are shown.
function RLX_fnDrawSummTrafficAppGraph(shares) { RlxPage.drawApplications(shares); }
// System|processor count|processor|physical avail|total|virtual avail|total.
function RLX_fnHWdataDisp(hardware) { RlxPage.showHardware(hardware); }
// F1: asks the program for the help topic of the section shown.
function RLX_CallHelpSection() { RlxPage.askHelp(); }
// The stored news (formatting markup).
function RLX_fnChangeHighlightNewsCont(news) { RlxPage.showNews(news); }
// One high-priority alert line (markup); the page keeps the last three.
function RLX_fnChangeHighlightAlertCont(text) { RlxPage.addRecentAlert(text); }

// Switches to section `name` ("apprules", "netrules", ...) as its navigation
// entry does; an unknown name changes nothing.
function RLX_fnShowView(name) { RlxPage.showView(String(name)); }
