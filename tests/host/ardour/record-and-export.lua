-- Records the dummy backend's impulses through one Orvane instance on a track, then exports the
-- take's range of the mix. Run by ardour7-lua with:
--   session-folder results-file preset-id sample-rate plug-in-name channels options
-- where options is "-" or a comma-separated list of "bypassed" (Ardour's own bypass of the
-- plug-in) and "strict" (strict I/O on the track). One track per session: Ardour 7.3 headless has
-- corrupted its heap now and then when a session recorded and exported more than one track.
-- The results go to the results file, one "key value..." line each, never to the standard output
-- that the plug-in's log lines share.
local folder, resultsPath, presetId = arg[1], arg[2], arg[3]
local rate, pluginName, channels, options = tonumber (arg[4]), arg[5], tonumber (arg[6]), arg[7] or "-"

local results = assert (io.open (resultsPath, "w"))
local function report (...)
    results:write (table.concat ({...}, " ") .. "\n")
    results:flush ()
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "the dummy backend is not available")
backend:set_device_name ("Impulses")
backend:set_sample_rate (rate)
backend:set_buffer_size (256)
assert (AudioEngine:start (false) == 0, "the audio engine did not start")

local session = create_session (folder, "orvane", rate)
assert (session, "no session")
report ("session-rate", session:nominal_sample_rate ())

local track = session:new_audio_track (channels, channels, nil, 1, "Meter", -1, ARDOUR.TrackMode.Normal, true):front ()
track:set_strict_io (string.find (options, "strict") ~= nil)
local plugin = ARDOUR.LuaAPI.new_plugin (session, pluginName, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "plug-in not found: " .. pluginName)
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in could not be inserted")
local insert = plugin:to_insert ()
if string.find (options, "bypassed") then
    -- What the mixer's bypass does: the plug-in's own bypass parameter; the instance stays active.
    insert:enable (false)
end
track:panner_shell ():set_bypassed (true)
report ("plugin-active", tostring (plugin:active ()))
report ("plugin-enabled", tostring (insert:enabled ()))
report ("plugin-streams", insert:input_streams ():n_audio (), insert:output_streams ():n_audio ())
report ("plugin-latency", insert:signal_latency ())

-- Ardour updates the route's latency in its process thread some time after the insertion; a take
-- recorded before that is not compensated, so recording waits for it (ten seconds at most).
for _ = 1, 100 do
    if track:signal_latency () >= insert:signal_latency () then break end
    ARDOUR.LuaAPI.usleep (100000)
end

track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
session:maybe_enable_record (false)
session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
sleep (2)
session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep (1)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
session:disable_record (false, false)
sleep (1) -- lets a process callback finish the take before it is saved

local first, last
for region in track:playlist ():region_list ():iter () do
    first = region:position ():samples ()
    last = first + region:length ():samples ()
end
assert (first, "nothing was recorded")
-- Ardour updates a route's latency in its process thread; by now it has.
report ("track-latency", track:signal_latency ())
report ("region", first, last - first)
session:save_state ("", false, false, false, false, false)

local export = session:simple_export ()
export:set_name ("export")
export:set_folder (folder .. "/export")
export:set_range (first, last)
assert (export:set_preset (presetId), "unknown export preset " .. presetId)
assert (export:run_export (), "the export failed")
report ("exported")
results:close ()
-- Collected while the session still exists: collected when the session has gone, the export
-- object frees its channels a second time.
export = nil
collectgarbage ()
close_session ()
