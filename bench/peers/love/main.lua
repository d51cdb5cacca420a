-- N moving 32 x 32 sprites of one texture from one SpriteBatch, placed as the scene benchmark
-- places them. Prints "love N wall_ms cpu_ms" a frame (os.clock: the process's CPU over every
-- thread) for the frames after a warm-up, then quits. Usage: love <this folder> N [seconds]
local n, seconds = 1000, 2
local batch
local frame, counted, start, startCpu = 0, 0, nil, nil

function love.load(args)
  n = tonumber(args[1]) or n
  seconds = tonumber(args[2]) or seconds
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function() return 200 / 255, 100 / 255, 50 / 255, 1 end)
  batch = love.graphics.newSpriteBatch(love.graphics.newImage(data), n, "stream")
end

function love.update()
  batch:clear()
  for i = 0, n - 1 do
    batch:add((i * 37 + frame * 3) % 768, (i * 53 + frame * 2) % 568)
  end
  frame = frame + 1
  if frame == 20 then
    start, startCpu = love.timer.getTime(), os.clock()
  elseif start then
    counted = counted + 1
    local elapsed = love.timer.getTime() - start
    if elapsed >= seconds and counted >= 5 then
      print(string.format("love %d %.3f %.3f", n, elapsed * 1000 / counted, (os.clock() - startCpu) * 1000 / counted))
      love.event.quit()
    end
  end
end

function love.draw()
  love.graphics.draw(batch)
end
