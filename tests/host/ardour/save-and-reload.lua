-- Saves a session with one Orvane instance whose parameters were set, or reloads it. Run by ardour7-lua
-- with: session-folder plug-in-name channels save|load results-file. The results file gets one
-- "<saved|loaded> <index> <value>" line per parameter (indices 0 to 9, as Ardour reads them from the
-- plug-in), apart from the standard output that the plug-in's log lines share.
local folder, pluginName, channels, mode, resultsPath = arg[1], arg[2], tonumber (arg[3]), arg[4], arg[5]
local results = assert (io.open (resultsPath, "w"))

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "the dummy backend is not available")
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (256)
assert (AudioEngine:start (false) == 0, "the audio engine did not start")

local function report (word, plugin)
    for index = 0, 9 do
        results:write (word .. " " .. index .. " " .. string.format ("%.6f", ARDOUR.LuaAPI.get_processor_param (plugin, index)) .. "\n")
    end
end

if mode == "save" then
    local session = create_session (folder, "orvane", 48000)
    assert (session, "no session")
    local track = session:new_audio_track (channels, channels, nil, 1, "Meter", -1, ARDOUR.TrackMode.Normal, true):front ()
    local plugin = ARDOUR.LuaAPI.new_plugin (session, pluginName, ARDOUR.PluginType.VST3, "")
    assert (not plugin:isnil (), "plug-in not found: " .. pluginName)
    assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in could not be inserted")
    -- "Metering mode" at 0.5 is K-14, which the plug-in reads back as 2/3.
    ARDOUR.LuaAPI.set_processor_param (plugin, 0, 0.5)
    ARDOUR.LuaAPI.set_processor_param (plugin, 1, 0)
    ARDOUR.LuaAPI.set_processor_param (plugin, 3, 1)
    ARDOUR.LuaAPI.set_processor_param (plugin, 7, 1)
    sleep (1) -- the changes reach the plug-in in the process thread
    report ("saved", plugin)
    results:close ()
    session:save_state ("", false, false, false, false, false)
    close_session ()
else
    local session = load_session (folder, "orvane")
    assert (session, "the session did not load")
    local route = session:route_by_name ("Meter")
    assert (not route:isnil (), "no track")
    local plugin = route:nth_plugin (0)
    assert (not plugin:isnil (), "no plug-in on the track")
    sleep (1)
    report ("loaded", plugin)
    results:close ()
    close_session ()
end
