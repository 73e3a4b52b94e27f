// The least a client without Qt does: it starts, connects to the session bus
// with sd-bus (its Hello answered) and ends. ServiceCtlBench times it beside
// varkelctl's status through the service, whose front does this and one
// call more.

#include <systemd/sd-bus.h>

int main()
{
    sd_bus* bus = nullptr;
    const char* name = nullptr;
    const bool connected = sd_bus_open_user(&bus) >= 0 && sd_bus_get_unique_name(bus, &name) >= 0;
    sd_bus_flush_close_unref(bus);
    return connected ? 0 : 1;
}
