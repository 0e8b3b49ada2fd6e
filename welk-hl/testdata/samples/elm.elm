-- Line comment with "quotes"
{- Block {- nested -} comment -}
module Main exposing (main, Model)

import Html exposing (Html, text)

type alias Model = { count : Int, name : String }

type Msg = Increment | Reset

view : Model -> Html Msg
view model =
    let
        n = 0xFF + 42 + 1.5e-3
        c = 'x'
        s = "Hello \"q\" \u{1F600}\n" ++ model.name
        doc = """multi
line "quoted" text"""
    in
    if model.count > 0 then text s else text (String.fromInt n)
