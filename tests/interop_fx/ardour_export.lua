-- Runs one of our effects in Ardour's headless Lua session tool: a sine generator feeds the
-- effect on a stereo track, and the session is exported once, with the effect switched off
-- ("dry") or on ("wet"), into <output folder>/<dry|wet>.wav.
-- Arguments: effect name, output folder, "dry" or "wet", then pairs of parameter index and
-- normalized value.
-- One export per process, and the process leaves with os.exit(0) once the file is written:
-- the tool's session teardown frees its export objects while the Lua side still holds them.
local effect, outdir, mode = arg[1], arg[2], arg[3]
assert(mode == "dry" or mode == "wet", "third argument: dry or wet")
AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "audio engine did not start")
assert(create_session(outdir .. "/session-" .. mode, "interop", 48000), "no session")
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
local i = 4
while arg[i] do
  assert(ARDOUR.LuaAPI.set_processor_param(fx, tonumber(arg[i]), tonumber(arg[i + 1])), "parameter " .. arg[i])
  i = i + 2
end
if mode == "dry" then fx:deactivate() else fx:activate() end
local e = Session:simple_export()
e:set_name(mode)
e:set_folder(outdir)
e:set_range(0, 48000 * 3)
assert(e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")  -- "WAV @ session-rate"
assert(e:run_export(), "export failed")
print("exported " .. effect .. " " .. mode)
io.stdout:flush()
os.exit(0)
