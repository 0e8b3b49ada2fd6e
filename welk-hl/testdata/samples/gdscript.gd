# Line comment with "quotes"
@tool
class_name Player extends CharacterBody2D

signal health_changed(value: int)

@export var speed: float = 300.0
const MAX = 0xFF + 0b1010 + 1_000 + 1.5e-3
var label := &"name" + ^"Path/To" + r"raw \n"

func _ready() -> void:
	"""Docstring over
	two lines"""
	var sprite = $Sprite2D
	var other = $"Path With Spaces/Node"
	var unique = %UniqueNode
	if speed > 0 and not is_on_floor():
		print("speed %d \t\u00e9" % speed, 'single')
	await get_tree().create_timer(1.0).timeout
	velocity.x = move_toward(velocity.x, 0, speed / 2)
