-- Loads the VST 2.4 build into a new Ardour session (headless, dummy backend) and checks how Ardour
-- presents its parameters: each stepped parameter has a 0..1 range in as many steps as it has
-- values, and every step set through Ardour reads back from the plug-in as that step.
-- usage: ardour7-lua stepped_params.lua <session-folder> <plug-in name>
local dir, plugin_name = arg[1], arg[2]

ARDOUR.config():set_hide_dummy_backend(false)
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
assert(create_session(dir, "params", 48000), "create_session failed")

local info = ARDOUR.LuaAPI.new_plugin_info(plugin_name, ARDOUR.PluginType.LXVST)
assert(not info:isnil(), "Ardour does not list " .. plugin_name)
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
	ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Synth",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no track")
local proc = tracks:front():nth_plugin(0)
local plug = proc:to_insert():plugin(0)

local stepped, bad = 0, 0
for n = 0, plug:parameter_count() - 1 do
	local ctl, found = plug:nth_parameter(n, false)
	if not found[2] then break end
	local _, pd = plug:get_parameter_descriptor(ctl, ARDOUR.ParameterDescriptor())
	local d = pd[2]
	if d.lower ~= 0 or d.upper ~= 1 then
		print(string.format("FAIL: %s has the range %g..%g", plug:parameter_label(ctl), d.lower, d.upper))
		bad = bad + 1
	end
	if not d.toggled and d.rangesteps > 1 then
		stepped = stepped + 1
		local steps = d.rangesteps - 1
		local wrong = 0
		for k = 0, steps do
			ARDOUR.LuaAPI.set_processor_param(proc, n, k * d.step)
			local back = ARDOUR.LuaAPI.get_processor_param(proc, n, false)
			if math.abs(back - k / steps) > 1e-5 then wrong = wrong + 1 end
		end
		print(string.format("%-24s %2d steps of %.6f, %d read back wrong", plug:parameter_label(ctl), steps,
			d.step, wrong))
		if math.abs(d.step * steps - 1) > 1e-5 or wrong > 0 then bad = bad + 1 end
	end
end
print(string.format("stepped parameters: %d, faults: %d", stepped, bad))
if stepped == 0 then bad = bad + 1 end

proc, plug, tracks, info = nil
collectgarbage()
close_session()
if bad > 0 then os.exit(1) end
print("stepped parameters: OK")
