-- Records the dummy backend's white noise through one Orvane LV2 instance on a track, then exports the
-- take's range through the mixer. Run by ardour7-lua with: session-folder plug-in-URI channels preset-id.
-- Lines starting with "ORVANE " report what the test checks.
local folder, pluginUri, channels, presetId = arg[1], arg[2], tonumber (arg[3]), arg[4]

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "the dummy backend is not available")
backend:set_device_name ("Uniform White Noise")
backend:set_sample_rate (48000)
backend:set_buffer_size (256)
assert (AudioEngine:start (false) == 0, "the audio engine did not start")

local session = create_session (folder, "orvane", 48000)
assert (session, "no session")

local track = session:new_audio_track (channels, channels, nil, 1, "Meter", -1, ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (session, pluginUri, ARDOUR.PluginType.LV2, "")
assert (not plugin:isnil (), "plug-in not found: " .. pluginUri)
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in could not be inserted")
track:panner_shell ():set_bypassed (true)
print ("ORVANE plugin-name " .. plugin:to_insert ():plugin (0):name ())
print ("ORVANE plugin-active " .. tostring (plugin:active ()))
print ("ORVANE plugin-latency " .. plugin:to_insert ():signal_latency ())

-- Ardour updates the route's latency in its process thread some time after the insertion; a take
-- recorded before that is not compensated, so recording waits for it (ten seconds at most).
for _ = 1, 10 do
    if track:signal_latency () >= plugin:to_insert ():signal_latency () then break end
    sleep (1)
end

track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
session:maybe_enable_record (false)
session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
sleep (3)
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
print ("ORVANE track-latency " .. track:signal_latency ())
print ("ORVANE region " .. first .. " " .. (last - first))
session:save_state ("", false, false, false, false, false)

local export = session:simple_export ()
export:set_name ("export")
export:set_folder (folder .. "/export")
export:set_range (first, last)
assert (export:set_preset (presetId), "unknown export preset " .. presetId)
assert (export:run_export (), "the export failed")
print ("ORVANE exported")
close_session ()
