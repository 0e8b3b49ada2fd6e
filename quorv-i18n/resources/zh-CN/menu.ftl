## Menu messages
