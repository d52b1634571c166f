// The application-rule editor's page: the form, its initial values from
// the program and its OK text back. Outside texts (paths, addresses, host
// and zone names) are only ever inserted as text.

var LIMIT_MIN = 10;

function byId(id) { return document.getElementById(id); }

// Paths longer than 30 characters show their first component, "\...\" and
// their last component; the tooltip keeps the whole path.
function shortPath(path) {
  if (path.length <= 30) return path;
  var parts = path.split("\\");
  if (parts.length < 3) return path;
  return parts[0] + "\\...\\" + parts[parts.length - 1];
}

function showPath(id, path) {
  var node = byId(id);
  node.textContent = path ? shortPath(path) : " ";
  node.title = path;
  node.classList.toggle("empty", !path);
}

function setEnabled(id, enabled) {
  var node = byId(id);
  if (node.disabled !== undefined && node.tagName !== "DIV") node.disabled = !enabled;
  node.classList.toggle("off", !enabled);
}

function RLX_fnwizAppruleHeaderText(title, text) {
  byId("headerTitle").textContent = title;
  byId("headerText").textContent = text;
}

function RLX_fnARSetFilePath(path) { showPath("program", path); }
function RLX_fnARSetParFilePath(path) { showPath("parent", path); }
function RLX_fnARSetIPField(text) { byId("address").textContent = text; byId("address").title = text; }
function RLX_fnARSetPortsField(text) { byId("ports").textContent = text; }

function onParentBox() {
  var on = byId("parentBox").checked;
  setEnabled("parent", on);
  setEnabled("parentBrowse", on);
}

function onLimitBox() {
  var on = byId("limitBox").checked;
  setEnabled("limit", on);
  setEnabled("limitUnit", on);
  byId("limit").value = on ? "10" : "";
}

function onTrust() {
  var network = byId("specifyNetwork").checked;
  ["address", "buildIp", "ports", "buildPort", "action", "direction", "protocol", "network",
   "actionCaption", "directionCaption", "protocolCaption"].forEach(function (id) { setEnabled(id, network); });
}

function RLX_SetInitialValues(text) {
  var f = String(text).split("|");
  if (f.length !== 10) return;
  showPath("program", f[0]);
  var parent = f[1] !== "-";
  byId("parentBox").checked = parent;
  showPath("parent", parent ? f[1] : "");
  setEnabled("parent", parent);
  setEnabled("parentBrowse", parent);
  var limited = f[2] !== "-1";
  byId("limitBox").checked = limited;
  byId("limit").value = limited ? f[2] : "";
  setEnabled("limit", limited);
  setEnabled("limitUnit", limited);
  byId(f[3] === "1" ? "trustApp" : "specifyNetwork").checked = true;
  onTrust();
  RLX_fnARSetIPField(f[4]);
  RLX_fnARSetPortsField(f[5]);
  byId("action").selectedIndex = Number(f[6]);
  byId("direction").selectedIndex = Number(f[7]);
  byId("protocol").selectedIndex = Number(f[8]);
  if (f[9] === "1") RLX_fnwizAppruleHeaderText("Add Application Rule", "Here you can add a new application rule");
  else RLX_fnwizAppruleHeaderText("Edit Application Rule", "Here you can edit an application rule");
}

function RLX_fnAROK() {
  var limited = byId("limitBox").checked;
  var limit = byId("limit").value;
  if (limited && Number(limit) < LIMIT_MIN) {
    alert("Number of connections per application can not be less than 10");
    return;
  }
  var text = (byId("parentBox").checked ? "1|" : "0|") + (limited ? limit : "-1") + "|" +
             (byId("trustApp").checked ? "1|" : "0|") + byId("action").selectedIndex + "|" +
             byId("direction").selectedIndex + "|" + byId("protocol").selectedIndex + "|";
  window.external.fnAROK(text);
}
