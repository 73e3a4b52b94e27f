// Tells Varkel which application has the focus: on every change of the focus
// window, and whenever Varkel appears on the session bus, it calls Varkel's
// FocusReport object with the window's application id (the Wayland app id or
// the X11 class, else GTK's application id).
/* exported init */
const { Gio, GLib } = imports.gi;

const VarkelService = 'io.github.varkel.Varkel1';
const VarkelPath = '/io/github/varkel/FocusReport';
const VarkelInterface = 'io.github.varkel.FocusReport1';

class FocusReport {
    enable() {
        this._varkelPresent = false;
        this._focusHandler = global.display.connect('notify::focus-window', () => this._report());
        this._watch = Gio.bus_watch_name(Gio.BusType.SESSION, VarkelService, Gio.BusNameWatcherFlags.NONE,
            () => { this._varkelPresent = true; this._report(); },
            () => { this._varkelPresent = false; });
    }

    disable() {
        global.display.disconnect(this._focusHandler);
        Gio.bus_unwatch_name(this._watch);
        this._focusHandler = 0;
        this._watch = 0;
    }

    _report() {
        if (!this._varkelPresent)
            return;
        const window = global.display.focus_window;
        const app = window ? (window.get_wm_class() || window.get_gtk_application_id() || '') : '';
        Gio.DBus.session.call(VarkelService, VarkelPath, VarkelInterface, 'Report',
            new GLib.Variant('(s)', [app]), null, Gio.DBusCallFlags.NO_AUTO_START, -1, null, null);
    }
}

function init() {
    return new FocusReport();
}
