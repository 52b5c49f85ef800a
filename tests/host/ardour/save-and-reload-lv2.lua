-- Saves a session with one Orvane LV2 instance on a track, or loads such a session and saves it again.
-- Run by ardour7-lua with: session-folder plug-in-URI channels save|resave. Ardour keeps the plug-in's
-- state in the session's plugins folder (a state.ttl per saved state) and restores it on loading; the
-- test reads and changes the state there, between the runs.
local folder, pluginUri, channels, mode = arg[1], arg[2], tonumber (arg[3]), arg[4]

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "the dummy backend is not available")
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (256)
assert (AudioEngine:start (false) == 0, "the audio engine did not start")

local session
if mode == "save" then
    session = create_session (folder, "orvane", 48000)
    assert (session, "no session")
    local track = session:new_audio_track (channels, channels, nil, 1, "Meter", -1, ARDOUR.TrackMode.Normal, true):front ()
    local plugin = ARDOUR.LuaAPI.new_plugin (session, pluginUri, ARDOUR.PluginType.LV2, "")
    assert (not plugin:isnil (), "plug-in not found: " .. pluginUri)
    assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in could not be inserted")
else
    session = load_session (folder, "orvane")
    assert (session, "the session did not load")
    local route = session:route_by_name ("Meter")
    assert (not route:isnil (), "no track")
    assert (not route:nth_plugin (0):isnil (), "no plug-in on the track")
end
sleep (1) -- a few process callbacks
session:save_state ("", false, false, false, false, false)
print ("ORVANE saved")
close_session ()
