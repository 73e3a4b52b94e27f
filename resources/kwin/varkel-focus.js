// Loaded into KWin by Varkel: tells it which application has the focus, on
// every window activation, by calling its FocusReport object on the session
// bus. Works with KWin 5 (clientActivated) and KWin 6 (windowActivated).
const varkelService = "io.github.varkel.Varkel1";
const varkelPath = "/io/github/varkel/FocusReport";
const varkelInterface = "io.github.varkel.FocusReport1";

// KWin 5 hands resourceClass over as bytes, KWin 6 as text.
function text(value) {
    if (typeof value === "string")
        return value;
    if (value instanceof ArrayBuffer)
        return String.fromCharCode.apply(null, new Uint8Array(value));
    return "";
}

function applicationOf(window) {
    if (!window)
        return "";
    return text(window.resourceClass) || text(window.desktopFileName);
}

function report(window) {
    callDBus(varkelService, varkelPath, varkelInterface, "Report", applicationOf(window));
}

if (workspace.windowActivated) {
    workspace.windowActivated.connect(report);
    report(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(report);
    report(workspace.activeClient);
}
