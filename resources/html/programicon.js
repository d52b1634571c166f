// A program's icon in a page: the host draws it and issues an id for it,
// which is all the page is given. Anything else, or an id the host does not
// answer, shows the generic program picture.
function RLX_showProgramIcon(img, iconId) {
  img.onerror = function () {
    img.onerror = null;
    img.src = "program.svg";
  };
  img.src = /^[1-9][0-9]{0,8}$/.test(iconId) ? "program-icons/" + iconId + ".png" : "program.svg";
}
