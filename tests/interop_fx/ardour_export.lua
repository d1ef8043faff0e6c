-- Runs one of our effects in Ardour's headless Lua session tool: a sine generator feeds the
-- effect on a stereo track; the session is exported once with the effect switched off
-- ("dry.wav") and once with it on ("wet.wav").
-- Arguments: effect name, output folder, then pairs of parameter index and normalized value.
local effect, outdir = arg[1], arg[2]
AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "audio engine did not start")
assert(create_session(outdir .. "/session", "interop", 48000), "no session")
local tracks = Session:new_audio_track(2, 2, nil, 1, "fx", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true)
local track
for t in tracks:iter() do track = t end
local gen = ARDOUR.LuaAPI.new_luaproc(Session, "SinGen")  -- 1000 Hz at -18 dB
assert(not gen:isnil(), "no sine generator")
track:add_processor_by_index(gen, 0, nil, true)
local fx = ARDOUR.LuaAPI.new_plugin(Session, effect, ARDOUR.PluginType.LXVST, "")
assert(not fx:isnil(), "no plug-in " .. effect)
assert(track:add_processor_by_index(fx, 1, nil, true) == 0, "plug-in not added")
local i = 3
while arg[i] do
  assert(ARDOUR.LuaAPI.set_processor_param(fx, tonumber(arg[i]), tonumber(arg[i + 1])), "parameter " .. arg[i])
  i = i + 2
end
local function export(name)
  local e = Session:simple_export()
  e:set_name(name)
  e:set_folder(outdir)
  e:set_range(0, 48000 * 3)
  assert(e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")  -- "WAV @ session-rate"
  assert(e:run_export(), "export failed")
end
fx:deactivate()
export("dry")
fx:activate()
export("wet")
close_session()
print("exported " .. effect)
