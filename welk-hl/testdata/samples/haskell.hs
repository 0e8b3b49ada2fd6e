{-# LANGUAGE ScopedTypeVariables #-}
-- | Line comment with "quotes"
{- Block {- nested -} comment -}
module Main (main) where

import qualified Data.Map as Map

data Shape = Circle Double | Square { side :: Double } deriving (Show, Eq)

area :: Shape -> Double
area (Circle r) = pi * r ^ 2
area (Square s) = s * s

main :: IO ()
main = do
  let xs = [0x1F, 0o17, 0b1010, 1_000, 1.5e-3] :: [Double]
      c = 'x' : '\n' : "str\t\"q\"" ++ show (Just True)
      f' x = x `div` 2 --> 3
  mapM_ print (filter (> 1) xs)
  if null xs then return () else putStrLn "done"
